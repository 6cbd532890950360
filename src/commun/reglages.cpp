#include "reglages.h"

#include "console.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <optional>

namespace reglages {

namespace {

// Tolerant of how people write booleans in an INI file by hand.
std::optional<bool> lire_booleen(const QString& texte)
{
    const QString t = texte.trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"on")
        return true;
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off")
        return false;
    return std::nullopt;
}

// A size in MiB; fractions allowed (0.5 is 512 KiB). Zero, negative or absurd sizes are refused.
// A size too small to make a byte is read as one: a size below the floor, which the floor raises.
std::optional<qint64> lire_taille_mio(const QString& texte)
{
    bool ok = false;
    const double mio = texte.trimmed().toDouble(&ok);
    constexpr double MIO_MAX = 1024.0 * 1024.0; // one TiB
    if (!ok || !std::isfinite(mio) || mio <= 0.0 || mio > MIO_MAX)
        return std::nullopt;
    return std::max<qint64>(1, std::llround(mio * static_cast<double>(Reglages::MIO)));
}

void signaler(const QString& chemin, const QString& cle, const QString& valeur, const QString& defaut)
{
    console::ecrire(QStringLiteral("Réglage %1 illisible dans %2 : « %3 », valeur par défaut %4 utilisée.")
                        .arg(cle, QDir::toNativeSeparators(chemin), valeur, defaut));
}

// A key written twice as a list (a=1, 2) comes back as a QStringList: joined, it is refused as text.
QString texte_de(const QVariant& valeur)
{
    return valeur.typeId() == QMetaType::QStringList ? valeur.toStringList().join(u", ") : valeur.toString();
}

void lire_booleen_cle(const QSettings& fichier, const QString& cle, bool& cible)
{
    if (!fichier.contains(cle))
        return;
    const QString texte = texte_de(fichier.value(cle));
    if (const auto valeur = lire_booleen(texte))
        cible = *valeur;
    else
        signaler(fichier.fileName(), cle, texte, cible ? QStringLiteral("true") : QStringLiteral("false"));
}

void lire_taille_cle(const QSettings& fichier, const QString& cle, qint64& cible)
{
    if (!fichier.contains(cle))
        return;
    const QString texte = texte_de(fichier.value(cle));
    if (const auto valeur = lire_taille_mio(texte))
        cible = *valeur;
    else
        signaler(fichier.fileName(), cle, texte, QString::number(cible / Reglages::MIO));
}

QString en_mio(qint64 octets)
{
    return QString::number(static_cast<double>(octets) / static_cast<double>(Reglages::MIO), 'g', 6);
}

// The whole cap holds at least one part of the least size, and a part at most the whole cap.
void borner_journal(Reglages& r, const QString& chemin)
{
    auto signaler_borne = [&chemin](const QString& cle, qint64 lu, qint64 pris, const QString& pourquoi) {
        console::ecrire(QStringLiteral("Réglage %1 hors limites dans %2 : %3, valeur %4 utilisée (%5).")
                            .arg(cle, QDir::toNativeSeparators(chemin), en_mio(lu), en_mio(pris), pourquoi));
    };
    if (r.journal_max_total_octets < Reglages::JOURNAL_FICHIER_MIN) {
        signaler_borne(QStringLiteral("journal/max_total_mb"), r.journal_max_total_octets, Reglages::JOURNAL_FICHIER_MIN,
                       QStringLiteral("64 Kio au moins"));
        r.journal_max_total_octets = Reglages::JOURNAL_FICHIER_MIN;
    }
    if (r.journal_max_fichier_octets < Reglages::JOURNAL_FICHIER_MIN) {
        signaler_borne(QStringLiteral("journal/max_file_mb"), r.journal_max_fichier_octets,
                       Reglages::JOURNAL_FICHIER_MIN, QStringLiteral("64 Kio au moins"));
        r.journal_max_fichier_octets = Reglages::JOURNAL_FICHIER_MIN;
    } else if (r.journal_max_fichier_octets > r.journal_max_total_octets) {
        signaler_borne(QStringLiteral("journal/max_file_mb"), r.journal_max_fichier_octets, r.journal_max_total_octets,
                       QStringLiteral("journal/max_total_mb au plus"));
        r.journal_max_fichier_octets = r.journal_max_total_octets;
    }
}

} // namespace

QString chemin_fichier()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rule: an unset, empty or relative value means the default.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/pxr30-hmi/pxr30-hmi.conf");
}

Reglages lire()
{
    return lire(chemin_fichier());
}

Reglages lire(const QString& chemin)
{
    Reglages r;
    r.fichier = chemin;
    r.fichier_lu = QFileInfo(chemin).isFile();
    const QSettings fichier(chemin, QSettings::IniFormat);
    lire_booleen_cle(fichier, QStringLiteral("journal/enabled"), r.journal_actif);
    lire_taille_cle(fichier, QStringLiteral("journal/max_file_mb"), r.journal_max_fichier_octets);
    lire_taille_cle(fichier, QStringLiteral("journal/max_total_mb"), r.journal_max_total_octets);
    lire_booleen_cle(fichier, QStringLiteral("reconnexion/automatique"), r.reconnexion_automatique);
    borner_journal(r, chemin);
    return r;
}

} // namespace reglages
