#pragma once

#include "serial_comm.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QWidget;

// Finding a lost device again, and the window's words about it (French, like the monitor's lines).
namespace reconnexion {

// Whether `present` is the device `perdu`: by serial number and USB ids when it had a serial
// number (a new port name is then accepted, another serial number under the old name is not),
// by port name when it had none.
[[nodiscard]] bool est_le_meme(const PeripheriqueSerie& perdu, const PeripheriqueSerie& present);
// The first of `presents` that is `perdu`.
[[nodiscard]] std::optional<PeripheriqueSerie> trouver(const PeripheriqueSerie& perdu,
                                                       const QList<PeripheriqueSerie>& presents);

// The device named `nom` among `connus`, else a device known by that name alone.
[[nodiscard]] PeripheriqueSerie peripherique_nomme(const QString& nom, const QList<PeripheriqueSerie>& connus);

// "FT232R USB UART, n° FT5XK2P1": what tells the device apart, empty when nothing is known.
[[nodiscard]] QString designation(const PeripheriqueSerie& peripherique);
// "Reconnecté au port /dev/ttyUSB1 (FT232R USB UART, n° FT5XK2P1)."
[[nodiscard]] QString texte_reconnexion(const PeripheriqueSerie& peripherique);
// Which device the console waits for, and how it will know it.
[[nodiscard]] QString texte_attente(const PeripheriqueSerie& perdu);

} // namespace reconnexion

// Waits for a lost device to come back. It looks at the devices present at most once a second,
// and only when the directory that held the lost device's node changed (or every second where
// that directory cannot be watched, and while the device is present but refuses to open): one
// enumeration of the system's ports takes milliseconds of CPU, so looking every second would cost
// several times the window's whole idle budget. Nothing runs while it does not wait.
class AttenteReconnexion : public QObject
{
    Q_OBJECT

public:
    using Source = std::function<QList<PeripheriqueSerie>()>;

    // Watches `fenetre` too: the wait ends when it closes.
    AttenteReconnexion(Source source, QWidget* fenetre);

    void attendre(const PeripheriqueSerie& perdu);
    void arreter();
    [[nodiscard]] bool en_attente() const { return perdu_.has_value(); }
    // The device waited for; meaningful only while waiting.
    [[nodiscard]] const PeripheriqueSerie& attendu() const { return *perdu_; }
    // A look at the devices is due: a change was seen, or an attempt failed, or nothing can be watched.
    [[nodiscard]] bool regard_prevu() const { return delai_.isActive(); }

    // After an attempt that failed: looks again in a second. True when `raison` differs from the
    // last failure's, so the window says each reason once.
    [[nodiscard]] bool noter_echec(const QString& raison);

    static constexpr int INTERVALLE_MS = 1000;

signals:
    // The device is present under `peripherique.nom`: the window tries to open it.
    void retrouve(const PeripheriqueSerie& peripherique);

protected:
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void regarder();
    void prevoir();

    Source source_;
    std::optional<PeripheriqueSerie> perdu_;
    QString derniere_raison_;
    QTimer delai_;
    QFileSystemWatcher* veilleur_ = nullptr; // only while waiting
};
