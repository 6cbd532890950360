/*
 * Turns a reader's criteria into a filter and applies it at three depths. creer() checks the
 * criteria once and derives the kind bits, the escaped ports, the compiled expressions and one
 * fixed text that serves as a sieve. A reader then asks garde_jour() whether a day's file is worth
 * opening, chercher() where in a raw block a match could lie, and accepte() for the verdict on a
 * parsed record. accepte() does not look at the chosen day, which garde_jour() alone checks.
 * lire_borne() stands apart: it turns a typed date or time into milliseconds since the epoch.
 */
#include "lecture_filtre.h"

#include "lecture_champs.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace lecture_journal {

// The date and the time are both optional in the pattern, so the groups that captured tell which
// form was typed. Fields are range-checked afterwards, since the pattern only counts digits and
// lets 25:61 through.
std::optional<qint64> lire_borne(QStringView texte, bool fin, const QDateTime& maintenant)
{
    static const QRegularExpression motif(
        QStringLiteral("^(?:(\\d{4})-(\\d{2})-(\\d{2})(?:[Tt ]|$))?"
                       "(?:(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?([Zz]|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch trouve = motif.match(texte);
    // With both halves optional, the pattern also matches an empty text and a date followed by a
    // bare separator, such as "2026-12-16T"; both are refused here.
    if (!trouve.hasMatch() || texte.isEmpty() || texte.back() == u'T' || texte.back() == u't' || texte.back() == u' ')
        return std::nullopt;
    const bool a_date = trouve.hasCaptured(1);
    const bool a_heure = trouve.hasCaptured(4);
    QDate date = maintenant.date();
    if (a_date) {
        const int annee = trouve.capturedView(1).toInt();
        const int mois = trouve.capturedView(2).toInt();
        const int jour = trouve.capturedView(3).toInt();
        if (mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois))
            return std::nullopt;
        date = QDate(annee, mois, jour);
    }
    if (!a_heure) {
        // A whole day, in local time: from its first millisecond to its last.
        const QDateTime debut = QDateTime(fin ? date.addDays(1) : date, QTime(0, 0));
        if (!debut.isValid())
            return std::nullopt;
        // The end is the next day's midnight less one millisecond, not 24 hours added, so a day of
        // 23 or 25 hours at a clock change keeps its true length.
        return debut.toMSecsSinceEpoch() - (fin ? 1 : 0);
    }
    const int heure = trouve.capturedView(4).toInt();
    const int minute = trouve.capturedView(5).toInt();
    const bool a_secondes = trouve.hasCaptured(6);
    const int seconde = a_secondes ? trouve.capturedView(6).toInt() : 0;
    if (heure > 23 || minute > 59 || seconde > 59)
        return std::nullopt;
    qint64 milli = 0;
    qint64 etendue = a_secondes ? 1000 : 60000;
    if (trouve.hasCaptured(7)) {
        const QStringView fraction = trouve.capturedView(7);
        // Only three digits of the fraction count, padded on the right: "5" gives 500 ms and a
        // span of 100, so 10:28:48.5 ends at .599; "28" gives 280 ms and a span of 10.
        const QString trois = fraction.left(3).toString().leftJustified(3, u'0');
        milli = trois.toInt();
        etendue = fraction.size() >= 3 ? 1 : fraction.size() == 2 ? 10 : 100;
    }
    const qint64 dans_jour = ((heure * 60 + minute) * 60 + seconde) * qint64(1000) + milli;
    qint64 debut = 0;
    if (trouve.hasCaptured(8)) {
        const QStringView decalage = trouve.capturedView(8);
        qint64 secondes = 0;
        if (decalage.size() > 1) {
            // A lone Z has skipped this and keeps an offset of zero. "+01", "+0130" and "+01:30"
            // have their hours at index 1; beyond three characters, the last two are the minutes.
            const int h = decalage.mid(1, 2).toInt();
            const int m = decalage.size() > 3 ? decalage.right(2).toInt() : 0;
            if (h > 23 || m > 59)
                return std::nullopt;
            secondes = (h * 60 + m) * 60 * (decalage[0] == u'-' ? -1 : 1);
        }
        debut = jours_depuis_epoque(date.year(), date.month(), date.day()) * MS_PAR_JOUR + dans_jour - secondes * 1000;
    } else {
        const QDateTime local(date, QTime::fromMSecsSinceStartOfDay(int(dans_jour)));
        if (!local.isValid())
            return std::nullopt;
        debut = local.toMSecsSinceEpoch();
    }
    return fin ? debut + etendue - 1 : debut;
}

} // namespace lecture_journal

using lecture_journal::jours_depuis_epoque;
using lecture_journal::MS_PAR_JOUR;
using lecture_journal::texte_desechappe;

struct FiltreJournal::Prive
{
    std::optional<QDate> jour;
    qint64 depuis_ms = lecture_journal::INSTANT_MIN;
    qint64 jusqua_ms = lecture_journal::INSTANT_MAX;
    QList<QByteArray> ports; // as the journal writes them, escaped
    unsigned genres = 0; // bits of RX, TX, ERR, INFO; 0: all
    struct Texte
    {
        QByteArray utf8; // folded to lower case when case is ignored and it is ASCII
        QString chaine;
        bool ascii = true;
    };
    std::vector<Texte> textes;
    std::vector<QRegularExpression> expressions;
    bool casse_ignoree = false;

    // The sieve: a text every matching line holds as written (the escaped form of a fixed text).
    QByteArray crible;
    bool crible_sans_casse = false;
    // How far chercher() may move on for each folded byte; filled by creer() only when case is
    // ignored and there is a sieve.
    std::array<qsizetype, 256> sauts{};

    [[nodiscard]] bool contient(QByteArrayView texte_echappe, const Texte& cherche) const;
};

namespace {

constexpr unsigned char minuscule(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool est_ascii(QByteArrayView octets)
{
    return std::all_of(octets.begin(), octets.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

unsigned bit_genre(QByteArrayView genre)
{
    if (genre == "RX")
        return 1;
    if (genre == "TX")
        return 2;
    if (genre == "ERR")
        return 4;
    if (genre == "INFO")
        return 8;
    return 0;
}

bool contient_sans_casse_ascii(QByteArrayView meule, QByteArrayView aiguille_minuscule)
{
    const qsizetype n = aiguille_minuscule.size();
    if (n == 0)
        return true;
    const auto* a = reinterpret_cast<const unsigned char*>(aiguille_minuscule.data());
    const auto* m = reinterpret_cast<const unsigned char*>(meule.data());
    for (qsizetype i = 0; i + n <= meule.size(); ++i) {
        qsizetype j = 0;
        while (j < n && minuscule(m[i + j]) == a[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

// Bytes are folded one by one only when both sides are ASCII. Otherwise the text goes through
// QString, which also matches accented letters across case, at the price of a conversion.
bool FiltreJournal::Prive::contient(QByteArrayView texte_echappe, const Texte& cherche) const
{
    const QByteArrayView texte = texte_desechappe(texte_echappe);
    if (!casse_ignoree)
        return texte.contains(cherche.utf8);
    if (cherche.ascii && est_ascii(texte))
        return contient_sans_casse_ascii(texte, cherche.utf8);
    return QString::fromUtf8(texte).contains(cherche.chaine, Qt::CaseInsensitive);
}

FiltreJournal::FiltreJournal()
    : d_(std::make_unique<Prive>())
{
}

// Defaulted here rather than in the header because unique_ptr needs the whole of Prive to destroy
// it.
FiltreJournal::~FiltreJournal() = default;
FiltreJournal::FiltreJournal(FiltreJournal&&) noexcept = default;
FiltreJournal& FiltreJournal::operator=(FiltreJournal&&) noexcept = default;

std::optional<FiltreJournal> FiltreJournal::creer(const CriteresJournal& criteres, QString* erreur)
{
    auto echec = [erreur](const QString& pourquoi) -> std::optional<FiltreJournal> {
        if (erreur)
            *erreur = pourquoi;
        return std::nullopt;
    };
    FiltreJournal filtre;
    Prive& d = *filtre.d_;
    d.jour = criteres.jour;
    d.depuis_ms = criteres.depuis_ms;
    d.jusqua_ms = criteres.jusqua_ms;
    d.casse_ignoree = criteres.casse_ignoree;
    for (const QString& port : criteres.ports)
        d.ports << (port == u"-" ? QByteArrayLiteral("-") : lecture_journal::echapper(port));
    // Kinds add up as bits: RX and ERR give 1 | 4 = 5, and accepte() then tests a record with a
    // single AND. No kind leaves 0, which lets all of them through.
    for (const QString& genre : criteres.genres) {
        const unsigned bit = bit_genre(genre.toUpper().toLatin1());
        if (bit == 0)
            return echec(QStringLiteral("unknown kind \"%1\" (the journal writes RX, TX, ERR and INFO)").arg(genre));
        d.genres |= bit;
    }
    for (const QString& texte : criteres.textes) {
        Prive::Texte t;
        t.chaine = texte;
        t.utf8 = texte.toUtf8();
        t.ascii = est_ascii(t.utf8);
        if (d.casse_ignoree && t.ascii) {
            for (char& c : t.utf8)
                c = char(minuscule(static_cast<unsigned char>(c)));
        }
        // The longest text makes the sharpest sieve; one beyond ASCII cannot sieve without case.
        if (!t.utf8.isEmpty() && (!d.casse_ignoree || t.ascii)) {
            // The sieve is searched in raw blocks, so it has to be in the escaped form the lines
            // hold, not in the form the user typed.
            QByteArray echappe = lecture_journal::echapper(texte);
            if (d.casse_ignoree) {
                for (char& c : echappe)
                    c = char(minuscule(static_cast<unsigned char>(c)));
            }
            // On equal lengths the first text stays. The texts not chosen are still checked by
            // accepte().
            if (echappe.size() > d.crible.size())
                d.crible = std::move(echappe);
        }
        d.textes.push_back(std::move(t));
    }
    d.crible_sans_casse = d.casse_ignoree;
    if (d.crible_sans_casse && !d.crible.isEmpty()) {
        // Horspool's shifts, on bytes folded to lower case.
        const qsizetype n = d.crible.size();
        d.sauts.fill(n);
        // For "erreur", n is 6 and the table ends with e at 2, r at 3, u at 1 and the rest at 6.
        // The last byte is left out: it would give a shift of 0 and the search would stop moving.
        for (qsizetype i = 0; i + 1 < n; ++i)
            d.sauts[static_cast<unsigned char>(d.crible[i])] = n - 1 - i;
    }
    for (const QString& motif : criteres.expressions) {
        QRegularExpression expression(
            motif, d.casse_ignoree ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
        if (!expression.isValid())
            return echec(QStringLiteral("bad regular expression \"%1\": %2 at offset %3")
                             .arg(motif, expression.errorString())
                             .arg(expression.patternErrorOffset()));
        expression.optimize();
        d.expressions.push_back(std::move(expression));
    }
    return filtre;
}

// One matching port or kind is enough, but the texts and expressions must all match. The tests
// that need no unescaping come first, and the QString is built only if there are expressions to
// run.
bool FiltreJournal::accepte(const EnregistrementJournal& e) const
{
    const Prive& d = *d_;
    if (d.genres != 0 && (d.genres & bit_genre(e.genre)) == 0)
        return false;
    if (!d.ports.isEmpty()
        && std::none_of(d.ports.begin(), d.ports.end(), [&e](const QByteArray& p) { return p == e.port; }))
        return false;
    if (e.instant_ms < d.depuis_ms || e.instant_ms > d.jusqua_ms)
        return false;
    for (const Prive::Texte& texte : d.textes) {
        if (!d.contient(e.texte, texte))
            return false;
    }
    if (!d.expressions.empty()) {
        const QString texte = lecture_journal::texte(e);
        for (const QRegularExpression& expression : d.expressions) {
            if (!expression.match(texte).hasMatch())
                return false;
        }
    }
    return true;
}

bool FiltreJournal::garde_jour(QDate jour) const
{
    const Prive& d = *d_;
    if (d.jour && *d.jour != jour)
        return false;
    // A day's file holds that day's local times, whose offsets stay within a day of UTC.
    const qint64 minuit = jours_depuis_epoque(jour.year(), jour.month(), jour.day()) * MS_PAR_JOUR;
    // Midnight is counted as if the day were in UTC, so the file's instants lie between one day
    // before it and two days after. With a lower bound at midnight UTC on the 18th, the file of
    // the 16th is refused and that of the 17th kept.
    return minuit + 2 * MS_PAR_JOUR > d.depuis_ms && minuit - MS_PAR_JOUR <= d.jusqua_ms;
}

bool FiltreJournal::a_un_crible() const
{
    return !d_->crible.isEmpty();
}

// The result is the place of the sieve's text, not the start of its line, and the text may lie in
// any field; the caller finds the line and has it checked in full.
qsizetype FiltreJournal::chercher(QByteArrayView bloc, qsizetype debut) const
{
    const Prive& d = *d_;
    if (d.crible.isEmpty())
        return debut < bloc.size() ? debut : -1;
    const qsizetype n = d.crible.size();
    if (!d.crible_sans_casse) {
        const void* trouve
            = ::memmem(bloc.data() + debut, size_t(bloc.size() - debut), d.crible.constData(), size_t(n));
        return trouve ? static_cast<const char*>(trouve) - bloc.data() : -1;
    }
    const auto* m = reinterpret_cast<const unsigned char*>(bloc.data());
    const auto* a = reinterpret_cast<const unsigned char*>(d.crible.constData());
    const unsigned char derniere = a[n - 1];
    for (qsizetype i = debut; i + n <= bloc.size();) {
        const unsigned char c = minuscule(m[i + n - 1]);
        if (c == derniere) {
            qsizetype j = 0;
            while (j < n - 1 && minuscule(m[i + j]) == a[j])
                ++j;
            if (j == n - 1)
                return i;
        }
        // The shift depends on the byte under the window's last place, whether or not the rest was
        // compared. It is at least 1, so the loop ends.
        i += d.sauts[c];
    }
    return -1;
}
