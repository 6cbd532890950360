#include "reconnexion.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace reconnexion {

namespace {

QString numero_serie(const PeripheriqueSerie& peripherique)
{
    return peripherique.numero_serie.trimmed();
}

} // namespace

bool est_le_meme(const PeripheriqueSerie& perdu, const PeripheriqueSerie& present)
{
    const QString numero = numero_serie(perdu);
    if (numero.isEmpty())
        return present.nom == perdu.nom;
    // Serial numbers are unique per maker and product only.
    return numero_serie(present) == numero && present.vendeur_usb == perdu.vendeur_usb
           && present.produit_usb == perdu.produit_usb;
}

std::optional<PeripheriqueSerie> trouver(const PeripheriqueSerie& perdu, const QList<PeripheriqueSerie>& presents)
{
    for (const PeripheriqueSerie& present : presents) {
        if (est_le_meme(perdu, present))
            return present;
    }
    return std::nullopt;
}

PeripheriqueSerie peripherique_nomme(const QString& nom, const QList<PeripheriqueSerie>& connus)
{
    for (const PeripheriqueSerie& connu : connus) {
        if (connu.nom == nom)
            return connu;
    }
    return PeripheriqueSerie{nom, {}, {}, {}, std::nullopt, std::nullopt};
}

QString designation(const PeripheriqueSerie& peripherique)
{
    QStringList parties;
    if (const QString description = peripherique.description.trimmed(); !description.isEmpty())
        parties << description;
    if (const QString numero = numero_serie(peripherique); !numero.isEmpty())
        parties << QStringLiteral("n° ") + numero;
    return parties.join(QStringLiteral(", "));
}

QString texte_reconnexion(const PeripheriqueSerie& peripherique)
{
    const QString qui = designation(peripherique);
    if (qui.isEmpty())
        return QStringLiteral("Reconnecté au port %1.").arg(peripherique.nom);
    return QStringLiteral("Reconnecté au port %1 (%2).").arg(peripherique.nom, qui);
}

QString texte_attente(const PeripheriqueSerie& perdu)
{
    const QString qui = designation(perdu);
    if (!numero_serie(perdu).isEmpty())
        return QStringLiteral("Reconnexion automatique dès que ce périphérique revient, quel que soit son port : %1.")
            .arg(qui);
    if (qui.isEmpty())
        return QStringLiteral("Reconnexion automatique dès que le port %1 revient.").arg(perdu.nom);
    return QStringLiteral("Reconnexion automatique dès que le port %1 (%2) revient.").arg(perdu.nom, qui);
}

} // namespace reconnexion

namespace {

// Where the device's node appears when it comes back: beside the lost one. Short names are those
// of the system's device directory.
QString dossier_du_noeud(const QString& nom)
{
    if (QDir::isAbsolutePath(nom))
        return QFileInfo(nom).absolutePath();
#ifdef Q_OS_UNIX
    return QStringLiteral("/dev");
#else
    return {};
#endif
}

} // namespace

AttenteReconnexion::AttenteReconnexion(Source source, QWidget* fenetre)
    : QObject(fenetre)
    , source_(std::move(source))
{
    delai_.setSingleShot(true);
    delai_.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % early
    connect(&delai_, &QTimer::timeout, this, &AttenteReconnexion::regarder);
    if (fenetre)
        fenetre->installEventFilter(this);
}

void AttenteReconnexion::attendre(const PeripheriqueSerie& perdu)
{
    arreter();
    perdu_ = perdu;
    const QString dossier = dossier_du_noeud(perdu.nom);
    if (!dossier.isEmpty()) {
        veilleur_ = new QFileSystemWatcher(this);
        if (veilleur_->addPath(dossier)) {
            connect(veilleur_, &QFileSystemWatcher::directoryChanged, this, &AttenteReconnexion::prevoir);
        } else {
            delete veilleur_;
            veilleur_ = nullptr;
        }
    }
    prevoir(); // it may be back already, or never have left (a name that stays)
}

void AttenteReconnexion::arreter()
{
    delai_.stop();
    delete veilleur_;
    veilleur_ = nullptr;
    perdu_.reset();
    derniere_raison_.clear();
}

bool AttenteReconnexion::noter_echec(const QString& raison)
{
    prevoir();
    if (raison == derniere_raison_)
        return false;
    derniere_raison_ = raison;
    return true;
}

void AttenteReconnexion::prevoir()
{
    // Changes close together (a node, then its permissions) make one look, a second later.
    if (perdu_ && !delai_.isActive())
        delai_.start(INTERVALLE_MS);
}

void AttenteReconnexion::regarder()
{
    if (!perdu_)
        return;
    if (const auto present = reconnexion::trouver(*perdu_, source_())) {
        emit retrouve(*present); // the window stops the wait, or notes the failure
        return;
    }
    if (!veilleur_)
        prevoir();
}

bool AttenteReconnexion::eventFilter(QObject* objet, QEvent* event)
{
    // The window has no close handler of its own: a close event is a close.
    if (objet == parent() && event->type() == QEvent::Close)
        arreter();
    return false;
}
