// pxr30-journal beside grep -F over the same files: a journal day written once by the console's own
// journal class (two consoles on two ports, 900,000 records, the default caps), then each search
// run by both, interleaved, several times; wall time (median) and peak RSS of each process, and
// the two outputs compared.
//   bench_journal <mesurer> <pxr30-journal> <folder for the days>

#include "journee_banc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>


namespace {

constexpr int REPETITIONS = 7;

struct Mesure
{
    double secondes = 0;
    double cpu = 0;
    long rss_kio = 0;
};

QString MESURER;

// Runs `arguments` through `mesurer`, with its output in `sortie`: wall time, CPU time and peak RSS
// of that process alone.
Mesure lancer(const std::vector<std::string>& arguments, const QString& sortie)
{
    QStringList liste{sortie};
    for (const std::string& argument : arguments)
        liste << QString::fromStdString(argument);
    QProcess processus;
    processus.start(MESURER, liste);
    processus.waitForFinished(-1);
    const QList<QByteArray> mots = processus.readAllStandardError().trimmed().split(' ');
    if (processus.exitCode() != 0 || mots.size() != 4 || mots.at(3).toInt() > 1 || mots.at(3).toInt() < 0) {
        std::fprintf(stderr, "%s failed: %s\n", arguments.front().c_str(), mots.join(' ').constData());
        std::exit(1);
    }
    return {mots.at(0).toDouble(), mots.at(1).toDouble(), mots.at(2).toLong()};
}

double mediane(std::vector<double> valeurs)
{
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[valeurs.size() / 2];
}

QByteArray lire(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_journal <mesurer> <pxr30-journal> <folder>\n");
        return 2;
    }
    MESURER = QString::fromLocal8Bit(argv[1]);
    const std::string commande = argv[2];
    const QString racine = QString::fromLocal8Bit(argv[3]);
    // A day, and a tenth of it to show that the memory does not grow with the files. Written
    // once, kept for the next runs.
    auto journee = [&racine](int enregistrements) {
        const QString dossier = racine + QStringLiteral("/journal-%1").arg(enregistrements);
        const QString fait = dossier + QStringLiteral(".fait");
        if (!QFileInfo::exists(fait)) {
            QDir(dossier).removeRecursively();
            const auto debut = std::chrono::steady_clock::now();
            ecrire_journee(dossier, enregistrements);
            QFile(fait).open(QIODevice::WriteOnly);
            std::printf("%d records written in %.1f s\n", enregistrements,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
        }
        return dossier;
    };
    const QString dossier = journee(900'000);
    const QString dixieme = journee(90'000);
    std::vector<std::string> fichiers;
    qint64 taille = 0;
    qint64 lignes = 0;
    for (const QFileInfo& info : QDir(dossier).entryInfoList({QStringLiteral("journal-*.log")}, QDir::Files, QDir::Name)) {
        fichiers.push_back(info.filePath().toStdString());
        taille += info.size();
        lignes += lire(info.filePath()).count('\n');
    }
    // By name: the day's first part, then .1, .2 (a single digit here).
    std::sort(fichiers.begin(), fichiers.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '.') != std::count(b.begin(), b.end(), '.')
                   ? std::count(a.begin(), a.end(), '.') < std::count(b.begin(), b.end(), '.')
                   : a < b;
    });
    std::printf("%s: %zu files, %.1f MB, %lld records\n", qPrintable(dossier), fichiers.size(), taille / 1e6,
                static_cast<long long>(lignes));
    std::printf("medians of %d runs each, interleaved; wall time, then CPU time (user + system)\n", REPETITIONS);
    std::printf("%-32s %9s %9s %6s %9s %9s %6s %9s %9s %8s\n", "search", "grep wall", "jrnl wall", "ratio", "grep CPU",
                "jrnl CPU", "ratio", "grep RSS", "jrnl RSS", "matches");

    struct Cas
    {
        const char* nom;
        std::vector<std::string> grep;    // empty: the command alone
        std::vector<std::string> journal; // after the command and --dir
    };
    const std::vector<Cas> cas = {
        {"rare text (1 in 1000)", {"-F", "OVERLOAD"}, {"--grep", "OVERLOAD"}},
        {"rare text, -i", {"-F", "-i", "overload"}, {"--grep", "overload", "-i"}},
        {"common text (1 in 10)", {"-F", "SPD 000120"}, {"--grep", "SPD 000120"}},
        {"absent text", {"-F", "ABSENT"}, {"--grep", "ABSENT"}},
        {"one port's commands (no --grep)", {}, {"--port", "ttyUSB0", "--kind", "TX"}},
        {"whole day as CSV", {}, {"--format", "csv"}},
    };
    const QString sortie_grep = racine + QStringLiteral("/sortie-grep");
    const QString sortie_journal = racine + QStringLiteral("/sortie-journal");
    for (const Cas& c : cas) {
        std::vector<std::string> grep = {"grep", "-h"};
        grep.insert(grep.end(), c.grep.begin(), c.grep.end());
        grep.insert(grep.end(), fichiers.begin(), fichiers.end());
        std::vector<std::string> journal = {commande, "--dir", dossier.toStdString()};
        journal.insert(journal.end(), c.journal.begin(), c.journal.end());
        std::vector<double> mur[2];
        std::vector<double> cpu[2];
        long rss[2] = {};
        for (int i = 0; i <= REPETITIONS; ++i) { // the first warms the cache
            for (int k = c.grep.empty() ? 1 : 0; k < 2; ++k) {
                const Mesure m = k == 0 ? lancer(grep, sortie_grep) : lancer(journal, sortie_journal);
                if (i > 0) {
                    mur[k].push_back(m.secondes);
                    cpu[k].push_back(m.cpu);
                }
                rss[k] = std::max(rss[k], m.rss_kio);
            }
        }
        const QByteArray sortie = lire(sortie_journal);
        const qsizetype trouves = sortie.count('\n');
        const double mj = mediane(mur[1]) * 1e3;
        const double cj = mediane(cpu[1]) * 1e3;
        if (c.grep.empty()) {
            std::printf("%-32s %9s %6.0f ms %6s %9s %6.0f ms %6s %9s %5ld KiB %8lld\n", c.nom, "-", mj, "-", "-", cj, "-",
                        "-", rss[1], static_cast<long long>(trouves));
            continue;
        }
        const double mg = mediane(mur[0]) * 1e3;
        const double cg = mediane(cpu[0]) * 1e3;
        const bool memes = lire(sortie_grep) == sortie;
        std::printf("%-32s %6.0f ms %6.0f ms %5.2fx %6.0f ms %6.0f ms %5.2fx %5ld KiB %5ld KiB %8lld%s\n", c.nom, mg, mj,
                    mj / mg, cg, cj, cj / std::max(cg, 1e-3), rss[0], rss[1], static_cast<long long>(trouves),
                    memes ? "" : "  OUTPUTS DIFFER");
    }
    // The same searches on a tenth of the day: the peak RSS does not follow the size of the files.
    for (const char* texte : {"OVERLOAD", "SPD 000120"}) {
        long rss[2] = {};
        int i = 0;
        for (const QString& d : {dixieme, dossier})
            rss[i++] = lancer({commande, "--dir", d.toStdString(), "--grep", texte}, sortie_journal).rss_kio;
        std::printf("peak RSS of --grep \"%s\": %ld KiB on 90,000 records, %ld KiB on 900,000\n", texte, rss[0], rss[1]);
    }
    std::printf("peak RSS of a process that does nothing (true), started the same way: %ld KiB\n",
                lancer({"true"}, sortie_journal).rss_kio);
    QFile::remove(sortie_grep);
    QFile::remove(sortie_journal);
    return 0;
}
