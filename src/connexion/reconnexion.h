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
// Nothing but its name is known: any device under that name is taken for it.
[[nodiscard]] bool connu_par_son_nom_seul(const PeripheriqueSerie& peripherique);
// Whether `autre`, under its own name, would be taken for `perdu`: the same serial number and USB
// ids, or a board of the same kind without one. A device known by its name alone has none.
[[nodiscard]] bool semblable(const PeripheriqueSerie& perdu, const PeripheriqueSerie& autre);

// The device node of the port `nom` (the name itself when it is a path); empty where ports have
// no node to look at.
[[nodiscard]] QString noeud(const QString& nom);
[[nodiscard]] bool noeud_present(const QString& nom);
// Whether the lost device can be recognised when it is back. A pseudo-terminal known by its name
// alone cannot: the system gives its number to the next one that opens, whatever program asks.
[[nodiscard]] bool peut_revenir(const PeripheriqueSerie& perdu);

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
// know it, and that a pick ends the wait; or why it does not wait.
[[nodiscard]] QString texte_attente(const PeripheriqueSerie& perdu);
// Why the wait gave up: several `candidats` could each be `perdu`, or the one candidate could be
// the look-alike that left `parti` during the wait.
[[nodiscard]] QString texte_indiscernable(const PeripheriqueSerie& perdu, const QList<PeripheriqueSerie>& candidats,
                                          const QString& parti);

} // namespace reconnexion

// Waits for a lost device to come back. It looks at the devices present at most once a second,
// and only when the directory that held the lost device's node changed (or every second where
// that directory cannot be watched, and while the device is present but refuses to open): one
// enumeration of the system's ports takes milliseconds of CPU, so looking every second would cost
// several times the window's whole idle budget. Nothing runs while it does not wait.
//
// A device present when the wait began never left, so it is not the one that comes back (a twin
// with the same serial number, an idle board of the same kind): its name counts again only once
// its node has been seen gone. A device known by its name alone is back when its node is.
class AttenteReconnexion : public QObject
{
    Q_OBJECT

public:
    using Source = std::function<QList<PeripheriqueSerie>()>;

    // Watches `fenetre` too: the wait ends when it closes. Its parent is `parent`, else `fenetre`.
    AttenteReconnexion(Source source, QWidget* fenetre, QObject* parent = nullptr);

    // Nothing to wait for when `perdu` cannot come back.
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
    // The lost device cannot be told from another one (`texte` says why): the wait has ended and
    // nothing was opened; the operator picks.
    void indiscernable(const PeripheriqueSerie& perdu, const QString& texte);

protected:
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void regarder();
    void prevoir();
    void changement();
    // Names present when the wait began whose node is gone now leave `restes_`; `presents`, where
    // given, says which ports the system lists.
    void oublier_les_partis(const QList<PeripheriqueSerie>* presents);

    Source source_;
    std::optional<PeripheriqueSerie> perdu_;
    QStringList restes_;     // ports present when the wait began, not seen gone since
    QStringList semblables_; // those of restes_ that would be taken for the lost device
    QString semblable_parti_; // a look-alike seen gone: a device that appears may be it
    QStringList raisons_dites_; // during this wait
    QTimer delai_;
    static constexpr int RELANCES = 3;
    int relances_ = 0; // looks still due after the last change
    QFileSystemWatcher* veilleur_ = nullptr; // only while waiting
    QWidget* fenetre_;
};
