// Soak: the real window against a motor on a pseudo-terminal that misbehaves. Reports lines sent
// against lines received, resident memory, and the longest time the window did not answer, and
// exits non-zero when any of the claims it checks fails.

#include "ihm.h"
#include "moteur_pty.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSerialPort>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <poll.h>

namespace {

long memoire_kio(const char* champ)
{
    QFile etat(QStringLiteral("/proc/self/status"));
    if (!etat.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& ligne : etat.readAll().split('\n')) {
        if (ligne.startsWith(champ))
            return ligne.mid(qstrlen(champ)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Veilleur;
Veilleur* veilleur_actif = nullptr;
void veilleur_reprendre();

// Runs the event loop until `condition` holds or the time is up. The window's answers are timed
// only here, while the soak itself does not hold the loop.
bool attendre(const std::function<bool()>& condition, int delai_ms)
{
    veilleur_reprendre();
    QElapsedTimer montre;
    montre.start();
    while (!condition()) {
        if (montre.elapsed() > delai_ms)
            return false;
        QEventLoop boucle;
        QTimer::singleShot(10, &boucle, &QEventLoop::quit);
        boucle.exec();
    }
    return true;
}

// Counts what the window received: numbered lines "L<n>" must come in order, without a gap.
struct Compteur
{
    qint64 attendu = 0; // next number
    qint64 recues = 0;
    qint64 perdues = 0;
    qint64 desordre = 0;
    qint64 autres = 0; // lines of the misbehaviours (cut floods)
    qint64 coupees_4k = 0; // of those, lines of exactly 4 KB of 'x'

    void compter(const QStringList& lignes)
    {
        for (const QString& ligne : lignes) {
            bool nombre = false;
            const qint64 n = ligne.startsWith(u'L') ? ligne.mid(1).toLongLong(&nombre) : -1;
            if (!nombre) {
                ++autres;
                if (ligne.size() == LIGNE_MAX_OCTETS && ligne.count(u'x') == LIGNE_MAX_OCTETS)
                    ++coupees_4k;
                continue;
            }
            ++recues;
            if (n > attendu)
                perdues += n - attendu;
            else if (n < attendu)
                ++desordre;
            attendu = n + 1;
        }
    }
};

// The longest time between two ticks of a 10 ms timer while the event loop runs free (start
// sequences are run outside those times: their pauses and write time-out are the design's own).
struct Veilleur
{
    QElapsedTimer montre;
    qint64 dernier = 0;
    qint64 pire = 0;
    QTimer minuterie;

    qint64 quand_pire = 0;

    void demarrer()
    {
        montre.start();
        veilleur_actif = this;
        QObject::connect(&minuterie, &QTimer::timeout, [this] {
            const qint64 maintenant = montre.elapsed();
            const qint64 ecart = maintenant - dernier;
            if (ecart > pire) {
                pire = ecart;
                quand_pire = maintenant;
            }
            dernier = maintenant;
        });
        minuterie.start(10);
    }
};

void veilleur_reprendre()
{
    if (veilleur_actif)
        veilleur_actif->dernier = veilleur_actif->montre.elapsed();
}

void choisir_port(MonIHM& ihm, const QString& port)
{
    if (ihm.combo_ports->findText(port) < 0)
        ihm.combo_ports->addItem(port);
    ihm.combo_ports->setCurrentIndex(ihm.combo_ports->findText(port));
}

// The journal's received lines, oldest file first (earlier days, then the day's lower parts),
// counted as the window's were, and each port's numbered lines apart: in order within each.
// Returns the number of files; `mal_formees` counts records that are not four fields.
int compter_journal(const QString& dossier, Compteur& compteur, qint64& octets, qint64& mal_formees,
                    qint64& desordre_par_port, QSet<QString>& ports)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    QList<std::pair<std::pair<QString, int>, QString>> fichiers;
    for (const QString& nom : QDir(dossier).entryList(QDir::Files)) {
        const QRegularExpressionMatch trouve = motif.match(nom);
        if (trouve.hasMatch())
            fichiers.append({{trouve.captured(1), trouve.captured(2).toInt()}, QDir(dossier).filePath(nom)});
    }
    std::sort(fichiers.begin(), fichiers.end());
    QHash<QString, qint64> dernier_par_port;
    for (const auto& entree : std::as_const(fichiers)) {
        QFile fichier(entree.second);
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        octets += fichier.size();
        while (!fichier.atEnd()) {
            QByteArray ligne = fichier.readLine();
            ligne.chop(ligne.endsWith('\n') ? 1 : 0);
            // "<stamp>\t<port>\t<kind>\t<text>": four fields, whatever the motor sent.
            const QList<QByteArray> champs = ligne.split('\t');
            if (champs.size() != 4) {
                ++mal_formees;
                continue;
            }
            if (champs.at(2) != "RX")
                continue;
            const QString port = QString::fromUtf8(champs.at(1));
            const QString texte = QString::fromUtf8(champs.at(3));
            ports.insert(port);
            compteur.compter({texte});
            bool nombre = false;
            const qint64 n = texte.startsWith(u'L') ? texte.mid(1).toLongLong(&nombre) : -1;
            if (!nombre)
                continue;
            const auto precedent = dernier_par_port.constFind(port);
            if (precedent != dernier_par_port.cend() && n <= *precedent)
                ++desordre_par_port;
            dernier_par_port.insert(port, n);
        }
    }
    return static_cast<int>(fichiers.size());
}

QStringList echecs;
void exiger(bool condition, const char* affirmation)
{
    if (!condition) {
        std::printf("CLAIM FAILED: %s\n", affirmation);
        echecs << QString::fromUtf8(affirmation);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PXR30_ECRAN);
    QApplication application(argc, argv);
    // This run's journal alone, with the default settings, in a folder that goes with the run.
    QTemporaryDir dossiers;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dossiers.filePath(QStringLiteral("etat"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dossiers.filePath(QStringLiteral("config"))));
    const qint64 total = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    auto moteur = std::make_unique<MoteurPty>();
    MonIHM ihm;
    Compteur compteur;
    QObject::connect(&ihm, &MonIHM::lignes_recues, [&compteur](const QStringList& l) { compteur.compter(l); });
    choisir_port(ihm, moteur->chemin());
    // The poll, timed: the window's own timer drives it as before.
    qint64 pire_releve_us = 0;
    int lignes_pire_releve = 0;
    int lignes_releve = 0;
    QObject::connect(&ihm, &MonIHM::lignes_recues, [&lignes_releve](const QStringList& l) { lignes_releve = int(l.size()); });
    QObject::disconnect(ihm.timer, &QTimer::timeout, &ihm, &MonIHM::lire_serie);
    QObject::connect(ihm.timer, &QTimer::timeout, &ihm, [&] {
        QElapsedTimer releve;
        releve.start();
        lignes_releve = 0;
        ihm.lire_serie();
        if (releve.nsecsElapsed() / 1000 > pire_releve_us) {
            pire_releve_us = releve.nsecsElapsed() / 1000;
            lignes_pire_releve = lignes_releve;
        }
    });
    Veilleur veilleur;
    veilleur.demarrer();
    qint64 envoyees = 0;

    // 1. Numbered lines at full speed, with the misbehaviours in between.
    std::atomic<qint64> ecrites = 0;
    long hwm_10k = -1;
    long rss_dixieme = -1;
    std::thread flot([&] {
        const QByteArray invalide(8192, '\xff');
        QByteArray paquet;
        for (qint64 i = 0; i < total; ++i) {
            paquet += 'L' + QByteArray::number(i) + "\r\n";
            if (i % 50000 == 49999) {
                paquet += invalide + "\xfe\xc0\xf8\r\n";        // a burst of invalid UTF-8
                paquet += QByteArray(2000, '\r') + "\n\n\r\n";  // separators only
            }
            if (paquet.size() > 4096 || i + 1 == total) {
                moteur->ecrire(paquet);
                ecrites = i + 1;
                paquet.clear();
            }
            // 1 MiB without a separator, early: the 200 lines of 4 KB it leaves in the monitor are
            // the largest the document gets, and the memory compared below is what comes after.
            if (i == 5000)
                moteur->ecrire(QByteArray(1 << 20, 'x') + "\n");
        }
    });
    QElapsedTimer duree;
    duree.start();
    attendre([&] { return compteur.recues >= 10000 || compteur.perdues > 0; }, 60000);
    hwm_10k = memoire_kio("VmHWM:");
    attendre([&] { return compteur.attendu >= total / 10 || compteur.perdues > 0; }, 600000);
    rss_dixieme = memoire_kio("VmRSS:");
    const bool tout_recu = attendre([&] { return compteur.attendu >= total; }, 1800000);
    flot.join();
    envoyees += total;
    const long hwm_1m = memoire_kio("VmHWM:");
    const long rss_fin_flot = memoire_kio("VmRSS:");
    const double secondes_flot = duree.elapsed() / 1000.0;
    const int blocs = ihm.text_donnees_serie->document()->blockCount();
    const QString derniere = ihm.text_donnees_serie->document()->lastBlock().text();

    // 2. The motor stops reading; a start sequence meets the full terminal and times out.
    {
        QSerialPort* port = ihm.serial_comm->serial_conn;
        const int fd = static_cast<int>(port->handle());
        int remplissage = 0;
        for (; remplissage < 4000 && ihm.serial_comm->est_connecte(); ++remplissage) {
            pollfd attente{fd, POLLOUT, 0};
            if (::poll(&attente, 1, 0) <= 0 || !(attente.revents & POLLOUT))
                break;
            ihm.line_commande->setText(QString(256, u'w'));
            ihm.envoyer_commande_manuelle();
        }
        // The last few hundred bytes of room, byte by byte, as queued output would take them.
        while (::write(fd, "w", 1) == 1)
            ++remplissage;
        std::printf("terminal filled (%d writes), link %s\n", remplissage,
                    ihm.serial_comm->est_connecte() ? "open" : "closed");
        QElapsedTimer sequence;
        sequence.start();
        ihm.bouton_start->click();
        const qint64 duree_sequence = sequence.elapsed();
        const bool vu = attendre([&] { return ihm.label_etat->text() == QStringLiteral("No connection"); }, 2000);
        exiger(!ihm.serial_comm->est_connecte(), "the write time-out closes the link");
        exiger(vu, "the window shows \"No connection\" after the write time-out");
        std::printf("start sequence against a motor that stopped reading: %lld ms, link %s, window %s\n",
                    static_cast<long long>(duree_sequence), ihm.serial_comm->est_connecte() ? "still open" : "closed",
                    vu ? "shows \"No connection\"" : "still shows the connection");
        moteur->lire_jusqua("never", 300);
        ihm.bouton_stop->click(); // the run is on: Stop again (nothing is written, the link is closed)
    }

    // 3. Hang-ups, each followed by a reconnection to the motor's new terminal.
    int reconnexions = 0;
    int raccrochages_vus = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        moteur = std::make_unique<MoteurPty>();
        choisir_port(ihm, moteur->chemin());
        if (!ihm.serial_comm->est_connecte())
            break;
        ++reconnexions;
        QByteArray paquet;
        for (int i = 0; i < 1000; ++i)
            paquet += 'L' + QByteArray::number(envoyees + i) + "\n";
        moteur->ecrire(paquet);
        envoyees += 1000;
        attendre([&] { return compteur.attendu >= envoyees; }, 10000);
        qsizetype lignes_console = 0;
        bool vu = false;
        {
            CaptureSortie console;
            moteur->raccrocher();
            vu = attendre([&] { return ihm.label_etat->text() == QStringLiteral("No connection"); }, 2000);
            attendre([] { return false; }, 300); // any second line would come now
            for (const QString& ligne : console.lignes())
                lignes_console += ligne.startsWith(QStringLiteral("Erreur lecture port série : "));
        }
        raccrochages_vus += vu && lignes_console == 1;
        if (!vu || lignes_console != 1)
            std::printf("hang-up %d: %s, %lld console lines\n", cycle + 1, vu ? "noticed" : "NOT noticed",
                        static_cast<long long>(lignes_console));
    }
    const long hwm_fin = memoire_kio("VmHWM:");

    // 4. The journal holds every line the window received, in order, past the monitor's cap.
    exiger(ihm.journal != nullptr, "the journal is on by default");
    Compteur journalise;
    qint64 octets_journal = 0;
    qint64 mal_formees = 0;
    qint64 desordre_par_port = 0;
    QSet<QString> ports_journal;
    int fichiers_journal = 0;
    if (ihm.journal) {
        ihm.journal->vider();
        fichiers_journal = compter_journal(ihm.journal->dossier(), journalise, octets_journal, mal_formees,
                                           desordre_par_port, ports_journal);
    }

    std::printf("numbered lines: sent %lld, received %lld, lost %lld, out of order %lld (%s)\n",
                static_cast<long long>(envoyees), static_cast<long long>(compteur.recues),
                static_cast<long long>(compteur.perdues), static_cast<long long>(compteur.desordre),
                tout_recu ? "all arrived" : "NOT all arrived");
    std::printf("other lines: %lld, of which %lld of 4 KB (the 1 MiB flood)\n", static_cast<long long>(compteur.autres),
                static_cast<long long>(compteur.coupees_4k));
    std::printf("%lld lines in %.1f s; then the monitor held %d paragraphs, the last \"%s\"\n",
                static_cast<long long>(total), secondes_flot, blocs, qPrintable(derniere.left(40)));
    std::printf("peak resident memory: %ld KiB after 10,000 lines, %ld KiB after %lld lines (%+.1f %%), %ld KiB at the end\n",
                hwm_10k, hwm_1m, static_cast<long long>(total), 100.0 * (hwm_1m - hwm_10k) / hwm_10k, hwm_fin);
    std::printf("resident memory: %ld KiB after %lld lines, %ld KiB after %lld lines (%+.1f %%)\n", rss_dixieme,
                static_cast<long long>(total / 10), rss_fin_flot, static_cast<long long>(total),
                100.0 * (rss_fin_flot - rss_dixieme) / rss_dixieme);
    std::printf("hang-ups followed by a reconnection: %d of 3; noticed with one console line: %d of 3\n", reconnexions,
                raccrochages_vus);
    std::printf("journal: %lld numbered lines, lost %lld, out of order %lld (%lld within a port), %lld other lines, "
                "%lld records not of four fields, %lld ports; %.1f MB in %d files\n",
                static_cast<long long>(journalise.recues), static_cast<long long>(journalise.perdues),
                static_cast<long long>(journalise.desordre), static_cast<long long>(desordre_par_port),
                static_cast<long long>(journalise.autres), static_cast<long long>(mal_formees),
                static_cast<long long>(ports_journal.size()), octets_journal / 1e6, fichiers_journal);
    std::printf("longest time the window did not answer, outside start sequences: %lld ms (at %.1f s)\n",
                static_cast<long long>(veilleur.pire), veilleur.quand_pire / 1000.0);
    std::printf("longest poll: %.1f ms, for %d lines\n", pire_releve_us / 1000.0, lignes_pire_releve);
    exiger(tout_recu && compteur.perdues == 0 && compteur.desordre == 0, "every numbered line of the flood arrives, in order");
    exiger(compteur.attendu == envoyees, "no line is lost in the hang-up cycles");
    exiger(compteur.autres == 256 && compteur.coupees_4k == 256, "the 1 MiB without a separator gives 256 lines of 4 KB");
    exiger(blocs == MonIHM::LIGNES_MONITEUR_MAX && derniere == QStringLiteral("RX: L%1").arg(total - 1),
           "the monitor then holds 200 paragraphs ending with the last line");
    // Resident memory may move by a few pages; a leak of the monitor or the buffer grows by far more.
    exiger(rss_fin_flot < rss_dixieme * 1.05, "resident memory stays flat from a tenth of the lines to the end");
    exiger(journalise.attendu == envoyees && journalise.recues == envoyees && journalise.perdues == 0
               && journalise.desordre == 0,
           "every numbered line sent is in the journal, once and in order");
    exiger(journalise.autres == compteur.autres, "the journal holds the other lines the window received too");
    // The flood's motor, then the motor of each hang-up cycle (a terminal's name may come back).
    exiger(mal_formees == 0 && desordre_par_port == 0 && !ports_journal.isEmpty() && !ports_journal.contains(QStringLiteral("-")),
           "every journal record has four fields and names its port; each port's lines are in order");
    exiger(reconnexions == 3 && raccrochages_vus == 3, "each hang-up is noticed with one console line, then reconnected");
    std::printf("%s\n", echecs.isEmpty() ? "all claims hold" : "SOME CLAIMS FAILED");
    return echecs.isEmpty() ? 0 : 1;
}
