#pragma once

#include "serial_comm.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QWidget;

// Finding a lost device again, and the window's words about it (French, like the monitor's lines).
namespace reconnexion {

// Whether `present` is the device `perdu`: by serial number and USB ids when it had a serial
// number (a new port name is then accepted, another serial number under the old name is not).
// Without one, by port name and by each of its USB ids, description and manufacturer that the
// system gave: only a device known by its name alone is taken by name alone.
[[nodiscard]] bool est_le_meme(const PeripheriqueSerie& perdu, const PeripheriqueSerie& present);
// The first of `presents` that is `perdu`.
[[nodiscard]] std::optional<PeripheriqueSerie> trouver(const PeripheriqueSerie& perdu,
                                                       const QList<PeripheriqueSerie>& presents);

// The device named `nom` among `connus`, else a device known by that name alone. `connus` is
// what the system lists at the moment the port opens, never an older list: a name may have
// changed hands since.
[[nodiscard]] PeripheriqueSerie peripherique_nomme(const QString& nom, const QList<PeripheriqueSerie>& connus);

// "FT232R USB UART, n° FT5XK2P1", or "USB2.0-Serial, USB 1a86:7523" without a serial number:
// what tells the device apart, empty when nothing is known.
[[nodiscard]] QString designation(const PeripheriqueSerie& peripherique);
// "Reconnecté au port /dev/ttyUSB1 (FT232R USB UART, n° FT5XK2P1)."
[[nodiscard]] QString texte_reconnexion(const PeripheriqueSerie& peripherique);
// The monitor's line under the lost-link line: which device the console waits for, how it will
// know it, and that a pick ends the wait.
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

    // After an attempt that failed: looks again in a second. True when `raison` was not yet given
    // during this wait, so the window says each reason once per wait (a later wait says it again).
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
    void changement();

    Source source_;
    std::optional<PeripheriqueSerie> perdu_;
    QStringList raisons_dites_; // during this wait
    QTimer delai_;
    static constexpr int RELANCES = 3;
    int relances_ = 0; // looks still due after the last change
    QFileSystemWatcher* veilleur_ = nullptr; // only while waiting
};
