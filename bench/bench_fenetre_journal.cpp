// The journal window on a day of the default caps (900,000 records, two ports, written once by the
// console's journal class, as bench_journal's): the first rows shown after the day is chosen,
// scrolling, and filtering, with the longest time the event loop did not turn meanwhile.
//   bench_fenetre_journal <folder for the day>

#include "fenetre_journal.h"
#include "journee_banc.h"
#include "modele_journal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int REPETITIONS = 5;

double ms(const QElapsedTimer& chrono)
{
    return double(chrono.nsecsElapsed()) / 1e6;
}

double mediane(std::vector<double> valeurs)
{
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[valeurs.size() / 2];
}

// Watches the event loop: the longest time between two turns of a 1 ms timer, and when the table
// first painted rows.
class Sonde : public QObject
{
public:
    explicit Sonde(FenetreJournal& fenetre)
        : fenetre_(fenetre)
    {
        fenetre_.table->viewport()->installEventFilter(this);
        minuterie_.setInterval(1);
        connect(&minuterie_, &QTimer::timeout, this, [this] {
            ecart_max_ = std::max(ecart_max_, ms(dernier_tour_));
            dernier_tour_.start();
        });
    }

    // Runs `action`, then the event loop until the window is up to date: the time to the first
    // rows painted, to the end, and the longest stall.
    struct Mesure
    {
        double premieres = -1;
        double fin = 0;
        double ecart_max = 0;
    };
    Mesure mesurer(const std::function<void()>& action)
    {
        premieres_ = -1;
        ecart_max_ = 0;
        chrono_.start();
        dernier_tour_.start();
        minuterie_.start();
        action();
        while (!fenetre_.est_a_jour())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The last rows painted too.
        QApplication::processEvents();
        minuterie_.stop();
        return {premieres_, ms(chrono_), ecart_max_};
    }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Paint && premieres_ < 0 && fenetre_.modele->rowCount() > 0)
            premieres_ = ms(chrono_); // painted right after this
        return QObject::eventFilter(objet, evenement);
    }

private:
    FenetreJournal& fenetre_;
    QTimer minuterie_;
    QElapsedTimer chrono_;
    QElapsedTimer dernier_tour_;
    double premieres_ = -1;
    double ecart_max_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PXR30_ECRAN);
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_fenetre_journal <folder>\n");
        return 2;
    }
    // Written once, kept for the next runs (bench_journal's day, if it made it).
    const QString dossier = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/journal-900000");
    const QString fait = dossier + QStringLiteral(".fait");
    if (!QFileInfo::exists(fait)) {
        QDir(dossier).removeRecursively();
        ecrire_journee(dossier, 900'000);
        QFile(fait).open(QIODevice::WriteOnly);
    }
    qint64 taille = 0;
    const QFileInfoList parties = QDir(dossier).entryInfoList({QStringLiteral("journal-*.log")}, QDir::Files);
    for (const QFileInfo& info : parties)
        taille += info.size();
    std::printf("%s: %lld files, %.1f MB\n", qPrintable(dossier), static_cast<long long>(parties.size()), taille / 1e6);

    FenetreJournal fenetre(dossier);
    fenetre.resize(1400, 900);
    fenetre.show();
    Sonde sonde(fenetre);
    const QDate jour = *fenetre.jour();

    // The day chosen again and again: read from the start each time (the files in the page cache).
    std::vector<double> premieres, fins, ecarts;
    for (int i = 0; i < REPETITIONS; ++i) {
        const Sonde::Mesure m = sonde.mesurer([&] { fenetre.choisir_jour(jour); });
        premieres.push_back(m.premieres);
        fins.push_back(m.fin);
        ecarts.push_back(m.ecart_max);
    }
    std::printf("day chosen (%lld records): first rows painted %.0f ms, whole day %.0f ms, longest stall %.0f ms "
                "(medians of %d)\n",
                static_cast<long long>(fenetre.modele->nombre_enregistrements()), mediane(premieres), mediane(fins),
                mediane(ecarts), REPETITIONS);

    // Scrolling: a page at a time from the top, then jumps anywhere, each step painted at once.
    QScrollBar* barre = fenetre.table->verticalScrollBar();
    std::vector<double> pages, sauts;
    barre->setValue(0);
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        barre->triggerAction(QAbstractSlider::SliderPageStepAdd);
        fenetre.table->viewport()->repaint();
        pages.push_back(ms(chrono));
    }
    quint32 hasard = 12345;
    for (int i = 0; i < 300; ++i) {
        hasard = hasard * 1103515245u + 12345u;
        QElapsedTimer chrono;
        chrono.start();
        barre->setValue(int(hasard % quint32(barre->maximum() + 1)));
        fenetre.table->viewport()->repaint();
        sauts.push_back(ms(chrono));
    }
    std::printf("scrolling, a step painted: page down %.2f ms median, %.2f ms max; jump anywhere %.2f ms median, "
                "%.2f ms max\n",
                mediane(pages), *std::max_element(pages.begin(), pages.end()), mediane(sauts),
                *std::max_element(sauts.begin(), sauts.end()));

    struct Filtre
    {
        const char* nom;
        std::function<void()> appliquer;
    };
    auto texte = [&](const char* t) {
        return [&fenetre, t] {
            fenetre.champ_filtre->setText(QString::fromLatin1(t));
            emit fenetre.champ_filtre->returnPressed();
        };
    };
    const std::vector<Filtre> filtres = {
        {"rare text \"overload\" (1 in 1000)", texte("overload")},
        {"common text \"SPD 000120\" (1 in 10)", texte("SPD 000120")},
        {"absent text", texte("ABSENT")},
        {"port ttyUSB0, kind TX", [&] {
             texte("")();
             fenetre.combo_port->setCurrentIndex(fenetre.combo_port->findText(QStringLiteral("ttyUSB0")));
             fenetre.combo_genre->setCurrentIndex(fenetre.combo_genre->findText(QStringLiteral("TX")));
         }},
    };
    for (const Filtre& filtre : filtres) {
        std::vector<double> p, f, e;
        for (int i = 0; i < REPETITIONS; ++i) {
            // From the unfiltered day each time.
            sonde.mesurer([&] {
                fenetre.champ_filtre->clear();
                fenetre.combo_port->setCurrentIndex(0);
                fenetre.combo_genre->setCurrentIndex(0);
            });
            const Sonde::Mesure m = sonde.mesurer(filtre.appliquer);
            p.push_back(m.premieres);
            f.push_back(m.fin);
            e.push_back(m.ecart_max);
        }
        std::printf("filter %-36s %8lld rows: first rows %5.0f ms, done %5.0f ms, longest stall %3.0f ms\n", filtre.nom,
                    static_cast<long long>(fenetre.modele->rowCount()), mediane(p), mediane(f), mediane(e));
    }
    return 0;
}
