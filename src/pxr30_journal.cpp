// pxr30-journal: prints the journal's records that match, in order, as text, CSV or JSON, and
// follows the folder as the consoles write it.
#include "lecture_journal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#ifndef PXR30_VERSION
// Must stay a string literal: main joins it to the literals on either side of it at compile time.
#define PXR30_VERSION "?"
#endif

namespace {

// Printed as it stands by --help, final newline included. Nothing ties it to the code, so an
// option, format or exit status changed in lire_options or main has to be changed here too.
constexpr char AIDE[] = R"(Usage: pxr30-journal [OPTION]...
Print the records of the PXR30 HMI journal that match every filter given, every
day and part of the folder in order, the records of several consoles included.

  --dir DIR          the journal folder (default: $XDG_STATE_HOME/pxr30-hmi,
                     ~/.local/state/pxr30-hmi when the variable is unset)
  --since TIME       records stamped at TIME or later
  --until TIME       records stamped at TIME or earlier; TIME is an ISO 8601
                     date and time (2026-12-16T10:28:48, 2026-12-16 10:28,
                     2026-12-16) or a time of today (10:28, 10:28:48.250), in
                     local time unless an offset is given; it stands for the
                     whole minute, second or day it names
  --port NAME        records of port NAME ("-": of no port); may be repeated
  --kind KIND        records of kind KIND: RX, TX, ERR or INFO; may be repeated
  --grep TEXT        records whose text holds TEXT, a fixed string
  --regex RE         records whose text matches the regular expression RE
  -i, --ignore-case  --grep and --regex ignore case
  --format FORMAT    text (the journal's own lines, the default), csv (RFC 4180,
                     header time,port,kind,text) or json (one object a line)
  -f, --follow       after the matches, wait for new records and print them as
                     they are written, across roll-overs and days (Ctrl+C ends)
  -h, --help         print this help and exit
  -V, --version      print the version and exit

The text is matched and printed in CSV and JSON unescaped. Bad input (a record
cut short, invalid UTF-8, a line that is no record, a part removed while read, a
file that is not the journal's) is skipped and counted on standard error.

Exit status: 0 when a record matched, 1 when none did, 2 on an error.
)";

enum class Format { Texte, Csv, Json };

// The initial values are what an empty command line means; lire_options overwrites only what the
// arguments name.
struct Options
{
    QString dossier = lecture_journal::dossier_par_defaut();
    CriteresJournal criteres;
    Format format = Format::Texte;
    bool suivre = false;
    bool aide = false;
    bool version = false;
};

// Messages go to standard error so that they never mix with the records on standard output, which
// may be piped into another program.
void dire(const QString& ligne)
{
    const QByteArray octets = "pxr30-journal: " + ligne.toUtf8() + '\n';
    std::fwrite(octets.constData(), 1, size_t(octets.size()), stderr);
    std::fflush(stderr);
}

// Standard output in large writes; false once it cannot be written.
class Sortie
{
public:
    // A threshold, not a cap: main tests it after appending a record, so the buffer can exceed 64
    // KiB by the rest of that record.
    static constexpr qsizetype SEUIL = 64 * 1024;

    // Callers append here directly; nothing reaches standard output until vider is called.
    QByteArray tampon;

    // Loops because write may take fewer bytes than asked: of 100000 bytes, 65536 taken leave
    // 34464 for the next turn. On failure the buffer keeps everything, the bytes already written
    // included, so a second call would repeat them; each caller ends the program instead.
    bool vider()
    {
        const char* p = tampon.constData();
        qsizetype reste = tampon.size();
        while (reste > 0) {
            const ssize_t ecrits = ::write(STDOUT_FILENO, p, size_t(reste));
            if (ecrits < 0) {
                // The handlers of preparer_fin are set without SA_RESTART, so Ctrl+C during a
                // follow can interrupt a write. Retrying keeps that from being reported as an
                // output error.
                if (errno == EINTR)
                    continue;
                erreur = errno;
                return false;
            }
            p += ecrits;
            reste -= ecrits;
        }
        // Empties the buffer but keeps its allocation for the records that follow.
        tampon.resize(0);
        return true;
    }

    // The errno of the write that failed, saved before another call can change it; meaningful only
    // after vider returned false.
    int erreur = 0;
};

// The options, or the one line that says what is wrong with them.
std::optional<Options> lire_options(const QStringList& arguments, QString& erreur)
{
    Options options;
    // A mistake in the words of the command line sends to the help; a bad value says only what.
    auto usage = [&erreur](const QString& texte) { erreur = texte + QStringLiteral(" (see pxr30-journal --help)"); };
    // Both bounds stay as text until all arguments are read, null when the option was not given. A
    // repeated option replaces the earlier text.
    QString depuis;
    QString jusqua;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString nom = arguments.at(i);
        std::optional<QString> valeur;
        if (nom.startsWith(u"--") && nom.contains(u'=')) {
            // Cuts at the first '=' only, so "--grep=a=b" gives the name "--grep" and the value
            // "a=b". The value must be taken before the name is cut.
            valeur = nom.section(u'=', 1);
            nom = nom.section(u'=', 0, 0);
        }
        // A value attached with '=' comes first; otherwise the next argument is consumed by
        // advancing the loop's own index, so it is not read again as an option. That argument may
        // start with a dash, which is what lets "--port -" work.
        auto prendre = [&]() -> std::optional<QString> {
            if (valeur)
                return valeur;
            if (i + 1 < arguments.size())
                return arguments.at(++i);
            usage(QStringLiteral("option %1 needs a value").arg(nom));
            return std::nullopt;
        };
        // Refuses "--follow=yes" instead of silently dropping the value.
        auto sans_valeur = [&]() {
            if (valeur)
                usage(QStringLiteral("option %1 takes no value").arg(nom));
            return !valeur;
        };
        if (nom == u"--dir" || nom == u"--since" || nom == u"--until" || nom == u"--port" || nom == u"--kind"
            || nom == u"--grep" || nom == u"--regex" || nom == u"--format") {
            const std::optional<QString> v = prendre();
            if (!v)
                return std::nullopt;
            // Ports, kinds, texts and expressions accumulate when repeated, while for the folder
            // and the format the last one wins. The tests on the value further down are reached
            // only for --format, the one name left.
            if (nom == u"--dir")
                options.dossier = *v;
            else if (nom == u"--since")
                depuis = *v;
            else if (nom == u"--until")
                jusqua = *v;
            else if (nom == u"--port")
                options.criteres.ports << *v;
            else if (nom == u"--kind")
                options.criteres.genres << *v;
            else if (nom == u"--grep")
                options.criteres.textes << *v;
            else if (nom == u"--regex")
                options.criteres.expressions << *v;
            else if (*v == u"text")
                options.format = Format::Texte;
            else if (*v == u"csv")
                options.format = Format::Csv;
            else if (*v == u"json")
                options.format = Format::Json;
            else {
                usage(QStringLiteral("unknown format \"%1\" (text, csv or json)").arg(*v));
                return std::nullopt;
            }
        } else if (nom == u"--ignore-case" || nom == u"--follow" || nom == u"--help" || nom == u"--version") {
            if (!sans_valeur())
                return std::nullopt;
            // Each of these words runs all four lines, so a plain assignment would clear what an
            // earlier word had set: after "--follow --help" both flags must be true.
            options.criteres.casse_ignoree |= nom == u"--ignore-case";
            options.suivre |= nom == u"--follow";
            options.aide |= nom == u"--help";
            options.version |= nom == u"--version";
        } else if (nom.size() >= 2 && nom.startsWith(u'-') && !nom.startsWith(u"--")) {
            // Short flags, alone or together: -i, -f, -if.
            for (const QChar lettre : QStringView(nom).mid(1)) {
                if (lettre == u'i')
                    options.criteres.casse_ignoree = true;
                else if (lettre == u'f')
                    options.suivre = true;
                else if (lettre == u'h')
                    options.aide = true;
                else if (lettre == u'V')
                    options.version = true;
                else {
                    usage(QStringLiteral("unknown option -%1").arg(lettre));
                    return std::nullopt;
                }
            }
        } else if (nom.startsWith(u'-')) {
            // A lone "-" and a bare "--" end here too: there is no end-of-options marker.
            usage(QStringLiteral("unknown option %1").arg(nom));
            return std::nullopt;
        } else {
            usage(QStringLiteral("unexpected argument \"%1\"").arg(nom));
            return std::nullopt;
        }
    }
    // The time bounds are not checked yet, so --help works beside a malformed --since. An unknown
    // option anywhere on the line is still an error, as the loop has read it all.
    if (options.aide || options.version)
        return options;
    // The clock is read once for both bounds, so times of today in --since and --until refer to
    // the same day even if midnight passes meanwhile.
    const QDateTime maintenant = QDateTime::currentDateTime();
    // The flag `fin` marks the upper bound: a time stands for the whole unit it names, so "--until
    // 10:28" has to reach the end of that minute while "--since 10:28" begins at its start.
    for (const auto& [option, texte, fin] : {std::tuple{"--since", &depuis, false}, std::tuple{"--until", &jusqua, true}}) {
        if (texte->isNull())
            continue;
        const std::optional<qint64> borne = lecture_journal::lire_borne(*texte, fin, maintenant);
        if (!borne) {
            erreur = QStringLiteral("%1: \"%2\" is neither an ISO 8601 date and time nor a time of today")
                         .arg(QLatin1String(option), *texte);
            return std::nullopt;
        }
        (fin ? options.criteres.jusqua_ms : options.criteres.depuis_ms) = *borne;
    }
    // Equal bounds are accepted.
    if (options.criteres.depuis_ms > options.criteres.jusqua_ms) {
        erreur = QStringLiteral("--since %1 comes after --until %2").arg(depuis, jusqua);
        return std::nullopt;
    }
    return options;
}

// Written by the signal handler: the follow loop wakes on it and ends as it would at the end.
int tube_fin[2] = {-1, -1};

// Does nothing but a write, which is allowed in a signal handler. The pipe is non-blocking, so a
// full one cannot hang it, and the bytes already waiting are enough to wake the loop.
extern "C" void arreter(int)
{
    // The signal may land between a failed call and the reading of its errno, so the interrupted
    // code must find the value unchanged.
    const int erreur = errno;
    const char octet = 0;
    [[maybe_unused]] const ssize_t ecrits = ::write(tube_fin[1], &octet, 1);
    errno = erreur;
}

// The pipe comes before the handlers, which write to it. Called only for --follow: without it, the
// signals keep the action the process started with.
bool preparer_fin()
{
    if (::pipe2(tube_fin, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = arreter;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString erreur;
    const std::optional<Options> lues = lire_options(arguments, erreur);
    if (!lues) {
        dire(erreur);
        return 2;
    }
    const Options& options = *lues;
    Sortie sortie;
    if (options.aide || options.version) {
        // When both are asked for, the help wins.
        sortie.tampon = options.aide ? QByteArray(AIDE) : QByteArray("pxr30-journal " PXR30_VERSION "\n");
        return sortie.vider() ? 0 : 2;
    }
    std::optional<FiltreJournal> filtre = FiltreJournal::creer(options.criteres, &erreur);
    if (!filtre) {
        dire(erreur);
        return 2;
    }
    LecteurJournal lecteur(options.dossier);
    if (!lecteur.ouvrir()) {
        dire(QStringLiteral("cannot read the journal folder ") + lecteur.erreur());
        return 2;
    }

    bool trouve = false;
    bool en_erreur = false;
    // Goes through the buffer once, before the first pass, so the header is printed even when no
    // record matches and is not repeated while following.
    if (options.format == Format::Csv)
        sortie.tampon += lecture_journal::ENTETE_CSV;
    // Formats each matching record into the buffer and writes early once it is large, which bounds
    // memory on a long journal. It returns nothing that could report a failed write, hence the
    // exit; the destructors of main's locals do not run then.
    const LecteurJournal::Recevoir recevoir = [&](const EnregistrementJournal& enregistrement) {
        trouve = true;
        switch (options.format) {
        case Format::Texte:
            lecture_journal::ajouter_texte(sortie.tampon, enregistrement);
            break;
        case Format::Csv:
            lecture_journal::ajouter_csv(sortie.tampon, enregistrement);
            break;
        case Format::Json:
            lecture_journal::ajouter_json(sortie.tampon, enregistrement);
            break;
        }
        if (sortie.tampon.size() >= Sortie::SEUIL && !sortie.vider()) {
            dire(QStringLiteral("standard output: ") + qt_error_string(sortie.erreur));
            std::exit(2);
        }
    };
    // One pass over what there is to read. An unreadable part is reported and remembered for the
    // exit status without ending the program. The final write sends even a small buffer, so
    // followed records show at once instead of waiting for 64 KiB.
    auto lire = [&] {
        [[maybe_unused]] const bool tout = lecteur.lire(*filtre, recevoir);
        for (const QString& illisible : lecteur.prendre_erreurs()) {
            dire(QStringLiteral("cannot read ") + illisible);
            en_erreur = true;
        }
        if (!sortie.vider()) {
            dire(QStringLiteral("standard output: ") + qt_error_string(sortie.erreur));
            std::exit(2);
        }
    };
    lire();
    if (options.suivre) {
        // Set up after the first pass, so until here Ctrl+C is not caught. From here on a signal
        // that arrives during a pass stays in the pipe as a byte until the loop waits again, and
        // the end below still runs.
        if (!preparer_fin()) {
            dire(QStringLiteral("cannot follow: ") + qt_error_string(errno));
            return 2;
        }
        // Woken by each change in the folder; the second is for a folder whose changes go unseen.
        while (!lecteur.attendre(std::chrono::seconds(1), tube_fin[0]))
            lire();
    }
    lecteur.terminer();

    QStringList mauvaises;
    // The index serves both as position in the counts and as the AnomalieJournal value, so the
    // enumerators must run from 0 without gaps. Kinds with a zero count are left out.
    for (int i = 0; i < lecture_journal::NOMBRE_ANOMALIES; ++i) {
        if (const qint64 nombre = lecteur.anomalies()[size_t(i)]; nombre > 0)
            mauvaises << lecture_journal::decrire(static_cast<AnomalieJournal>(i), nombre);
    }
    if (!mauvaises.isEmpty())
        dire(QStringLiteral("bad input skipped: ") + mauvaises.join(QStringLiteral(", ")));
    // An unreadable part outweighs any match: records printed and one part unread still give 2.
    // Skipped bad input does not change the status.
    return en_erreur ? 2 : trouve ? 0 : 1;
}
