#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Tells the desktop what became of the link while the operator looks elsewhere: the window asks
// for attention (the urgency hint) and a notification says what happened and to which port,
// through the freedesktop notification service on the session bus. Nothing while the window is
// active; nothing either where no bus or no such service runs (the call is asynchronous and its
// failure ignored). Never a dialog.
class AvisBureau : public QObject
{
    Q_OBJECT

public:
    explicit AvisBureau(QWidget* fenetre);

    // `texte` is the monitor's line that says it.
    void perte(const QString& port, const QString& texte);
    void reconnexion(const QString& port, const QString& texte);
    void abandon(const QString& port, const QString& texte);

    // The freedesktop service, its object and interface.
    static constexpr const char* SERVICE = "org.freedesktop.Notifications";
    static constexpr const char* CHEMIN = "/org/freedesktop/Notifications";
    // The desktop entry's name, for the desktop to match the notification to the program.
    static constexpr const char* ENTREE_BUREAU = "com.quorvane.pxr30hmi";

private:
    enum class Urgence : uchar { Normale = 1, Critique = 2 };
    void avertir(const QString& titre, const QString& texte, Urgence urgence);

    QWidget* fenetre_;
    // The console's last notification: the next one takes its place rather than piling up.
    uint dernier_ = 0;
};
