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

// A field the system gave for the lost device must be the same; one it did not give says nothing.
bool meme_si_connu(const QString& perdu, const QString& present)
{
    return perdu.trimmed().isEmpty() || present.trimmed() == perdu.trimmed();
}

bool meme_si_connu(const std::optional<quint16>& perdu, const std::optional<quint16>& present)
{
    return !perdu || present == perdu;
}

QString hexa(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// "USB 1a86:7523", "USB ?:7523", or empty when neither id is known.
QString ids_usb(const PeripheriqueSerie& peripherique)
{
    if (!peripherique.vendeur_usb && !peripherique.produit_usb)
        return {};
    return QStringLiteral("USB %1:%2")
        .arg(peripherique.vendeur_usb ? hexa(*peripherique.vendeur_usb) : QStringLiteral("?"),
             peripherique.produit_usb ? hexa(*peripherique.produit_usb) : QStringLiteral("?"));
}

const QString FIN_ATTENTE = QStringLiteral("Choisir une entrée de la liste des ports arrête l'attente.");

} // namespace

bool est_le_meme(const PeripheriqueSerie& perdu, const PeripheriqueSerie& present)
{
    const QString numero = numero_serie(perdu);
    if (!numero.isEmpty()) {
        // Serial numbers are unique per maker and product only.
        return numero_serie(present) == numero && present.vendeur_usb == perdu.vendeur_usb
               && present.produit_usb == perdu.produit_usb;
    }
    // Without one, the node's name, and all else the system said of it: another kind of board
    // under that name is refused, a board of the same kind cannot be told apart.
    return present.nom == perdu.nom && meme_si_connu(perdu.vendeur_usb, present.vendeur_usb)
           && meme_si_connu(perdu.produit_usb, present.produit_usb)
           && meme_si_connu(perdu.description, present.description)
           && meme_si_connu(perdu.fabricant, present.fabricant);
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
    else if (const QString ids = ids_usb(peripherique); !ids.isEmpty())
        parties << ids; // without a serial number, the ids are part of what is recognised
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
    QString attendu;
    if (!numero_serie(perdu).isEmpty())
        attendu = QStringLiteral("de ce périphérique (%1), sous n'importe quel nom de port,").arg(qui);
    else if (qui.isEmpty())
        attendu = QStringLiteral("du port %1").arg(perdu.nom);
    else
        attendu = QStringLiteral("du port %1 (%2)").arg(perdu.nom, qui);
    return QStringLiteral("Reconnexion automatique : la console attend le retour %1 et le rouvrira aussitôt. ")
               .arg(attendu)
           + FIN_ATTENTE;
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
            connect(veilleur_, &QFileSystemWatcher::directoryChanged, this, &AttenteReconnexion::changement);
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
    raisons_dites_.clear();
    relances_ = 0;
}

bool AttenteReconnexion::noter_echec(const QString& raison)
{
    prevoir();
    if (raisons_dites_.contains(raison))
        return false;
    raisons_dites_.append(raison);
    return true;
}

void AttenteReconnexion::prevoir()
{
    // Changes close together (a node, then its permissions) make one look, a second after the
    // first: a later change does not push it back, or a busy directory would postpone it forever.
    if (perdu_ && !delai_.isActive())
        delai_.start(INTERVALLE_MS);
}

void AttenteReconnexion::changement()
{
    relances_ = RELANCES;
    prevoir();
}

void AttenteReconnexion::regarder()
{
    if (!perdu_)
        return;
    if (const auto present = reconnexion::trouver(*perdu_, source_())) {
        emit retrouve(*present); // the window stops the wait, or notes the failure
        return;
    }
    // What the system says of a new node may come after the node (udev's database): a change is
    // followed by a few more looks, a second apart.
    if (!veilleur_ || relances_-- > 0)
        prevoir();
}

bool AttenteReconnexion::eventFilter(QObject* objet, QEvent* event)
{
    // The window has no close handler of its own: a close event is a close.
    if (objet == parent() && event->type() == QEvent::Close)
        arreter();
    return false;
}
