#include "reconnexion.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QWidget>

#include <algorithm>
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

// "/dev/ttyUSB2", "/dev/ttyUSB2 et /dev/ttyUSB3", "a, b et c".
QString enumerer(const QList<PeripheriqueSerie>& peripheriques)
{
    QStringList noms;
    for (const PeripheriqueSerie& peripherique : peripheriques)
        noms << peripherique.nom;
    const QString dernier = noms.takeLast();
    return noms.isEmpty() ? dernier : noms.join(QStringLiteral(", ")) + QStringLiteral(" et ") + dernier;
}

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

bool connu_par_son_nom_seul(const PeripheriqueSerie& peripherique)
{
    return numero_serie(peripherique).isEmpty() && peripherique.description.trimmed().isEmpty()
           && peripherique.fabricant.trimmed().isEmpty() && !peripherique.vendeur_usb && !peripherique.produit_usb;
}

bool semblable(const PeripheriqueSerie& perdu, const PeripheriqueSerie& autre)
{
    if (connu_par_son_nom_seul(perdu))
        return false;
    PeripheriqueSerie sous_son_nom = perdu;
    sous_son_nom.nom = autre.nom;
    return est_le_meme(sous_son_nom, autre);
}

QString noeud(const QString& nom)
{
    if (QDir::isAbsolutePath(nom))
        return nom;
#ifdef Q_OS_UNIX
    return QStringLiteral("/dev/") + nom;
#else
    return {};
#endif
}

bool noeud_present(const QString& nom)
{
    const QString chemin = noeud(nom);
    return !chemin.isEmpty() && QFileInfo::exists(chemin);
}

bool peut_revenir(const PeripheriqueSerie& perdu)
{
    // A device with a serial number is found by it under any name; a pty known by its name alone
    // is not: the kernel gives its number to the next pty any program opens.
    return !perdu.numero_serie.isEmpty() || !noeud(perdu.nom).startsWith(QStringLiteral("/dev/pts/"));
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
    if (!peut_revenir(perdu)) {
        return QStringLiteral("Reconnexion automatique : aucune pour le pseudo-terminal %1, dont le numéro ira au "
                              "prochain qui s'ouvre. Choisir son port dans la liste quand il est de retour.")
            .arg(perdu.nom);
    }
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

QString texte_indiscernable(const PeripheriqueSerie& perdu, const QList<PeripheriqueSerie>& candidats,
                            const QString& parti)
{
    const QString qui = designation(perdu);
    const QString perdu_dit = qui.isEmpty() ? QStringLiteral("le périphérique perdu")
                                            : QStringLiteral("le périphérique perdu (%1)").arg(qui);
    QString pourquoi;
    if (candidats.size() > 1) {
        pourquoi = QStringLiteral("les ports %1 pourraient chacun être %2.").arg(enumerer(candidats), perdu_dit);
    } else {
        pourquoi = QStringLiteral("le port %1 pourrait être %2 comme son semblable parti de %3 pendant l'attente.")
                       .arg(enumerer(candidats), perdu_dit, parti);
    }
    return QStringLiteral("Reconnexion automatique abandonnée : ") + pourquoi
           + QStringLiteral(" Choisir le bon port dans la liste des ports.");
}

} // namespace reconnexion

namespace {

// Where the device's node appears when it comes back: beside the lost one.
QString dossier_du_noeud(const QString& nom)
{
    const QString noeud = reconnexion::noeud(nom);
    return noeud.isEmpty() ? QString() : QFileInfo(noeud).absolutePath();
}

} // namespace

AttenteReconnexion::AttenteReconnexion(Source source, QWidget* fenetre, QObject* parent)
    : QObject(parent ? parent : fenetre)
    , source_(std::move(source))
    , fenetre_(fenetre)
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
    if (!reconnexion::peut_revenir(perdu))
        return;
    perdu_ = perdu;
    for (const PeripheriqueSerie& present : source_()) {
        restes_.append(present.nom);
        if (present.nom != perdu.nom && reconnexion::semblable(perdu, present))
            semblables_.append(present.nom);
    }
    // Not listed (known by its name alone), the lost port's node may not be gone yet.
    if (!restes_.contains(perdu.nom) && reconnexion::noeud_present(perdu.nom))
        restes_.append(perdu.nom);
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
    prevoir(); // it may be back already
}

void AttenteReconnexion::arreter()
{
    delai_.stop();
    delete veilleur_;
    veilleur_ = nullptr;
    perdu_.reset();
    restes_.clear();
    semblables_.clear();
    semblable_parti_.clear();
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
    // A node that goes and comes back between two looks must not pass for one that never left.
    oublier_les_partis(nullptr);
    relances_ = RELANCES;
    prevoir();
}

void AttenteReconnexion::oublier_les_partis(const QList<PeripheriqueSerie>* presents)
{
    for (qsizetype i = restes_.size(); i-- > 0;) {
        const QString nom = restes_.at(i);
        bool present = true;
        if (!reconnexion::noeud(nom).isEmpty()) {
            present = reconnexion::noeud_present(nom);
        } else if (presents) { // no node to look at: the system's list says
            present = std::any_of(presents->begin(), presents->end(),
                                  [&nom](const PeripheriqueSerie& p) { return p.nom == nom; });
        }
        if (present)
            continue;
        restes_.removeAt(i);
        if (semblables_.contains(nom))
            semblable_parti_ = nom;
    }
}

void AttenteReconnexion::regarder()
{
    if (!perdu_)
        return;
    const QList<PeripheriqueSerie> presents = source_();
    oublier_les_partis(&presents);
    QList<PeripheriqueSerie> candidats;
    for (const PeripheriqueSerie& present : presents) {
        if (!restes_.contains(present.nom) && reconnexion::est_le_meme(*perdu_, present))
            candidats.append(present);
    }
    // A port the system does not list is back when its node is.
    if (candidats.isEmpty() && reconnexion::connu_par_son_nom_seul(*perdu_) && !restes_.contains(perdu_->nom)
        && reconnexion::noeud_present(perdu_->nom))
        candidats.append(*perdu_);
    if (candidats.size() == 1 && semblable_parti_.isEmpty()) {
        emit retrouve(candidats.first()); // the window stops the wait, or notes the failure
        return;
    }
    if (!candidats.isEmpty()) {
        const PeripheriqueSerie perdu = *perdu_;
        const QString texte = reconnexion::texte_indiscernable(perdu, candidats, semblable_parti_);
        arreter();
        emit indiscernable(perdu, texte);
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
    if (objet == fenetre_ && event->type() == QEvent::Close)
        arreter();
    return false;
}
