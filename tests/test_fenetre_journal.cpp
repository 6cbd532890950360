// The journal window against a folder the console's own journal wrote: the day chosen, filtered,
// exported byte for byte as pxr30-journal prints it, followed, copied, driven by the keyboard.
#include "barre_recherche.h"
#include "fenetre_journal.h"
#include "ihm.h"
#include "journal.h"
#include "modele_journal.h"
#include "reglages.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <ctime>
#include <memory>

namespace {

const QString COMMANDE = QStringLiteral(PXR30_COMMANDE_JOURNAL);
const QDate JOUR(2026, 12, 16);
const QDate VEILLE(2026, 12, 15);
constexpr int RELEVES = 600; // two consoles' polls: about 3,000 records in four 64 KiB parts
constexpr int DELAI_MS = 20000;

// Two consoles on ttyUSB0 and ttyUSB1 taking turns from 10:00, five received lines a poll, a
// command, an error and a line of the console now and then; texts with every kind of escape, CSV's
// own quote and comma, mixed case. The day before holds a few records only.
void ecrire_journee(const QString& dossier)
{
    Reglages reglages;
    reglages.journal_max_fichier_octets = Reglages::JOURNAL_FICHIER_MIN; // roll-overs within the day
    qint64 maintenant = QDateTime(VEILLE, QTime(23, 0)).toMSecsSinceEpoch();
    {
        Journal veille(reglages, dossier, [&maintenant] { return maintenant; });
        veille.definir_port(QStringLiteral("ttyUSB0"));
        veille.noter_lignes(GenreLigne::Rx, {QStringLiteral("EVE 1"), QStringLiteral("EVE 2")});
        veille.vider();
    }
    const qint64 debut = QDateTime(JOUR, QTime(10, 0)).toMSecsSinceEpoch();
    maintenant = debut;
    std::unique_ptr<Journal> consoles[2];
    for (int i = 0; i < 2; ++i) {
        consoles[i] = std::make_unique<Journal>(reglages, dossier, [&maintenant] { return maintenant; });
        consoles[i]->definir_port(QStringLiteral("ttyUSB%1").arg(i));
    }
    for (int releve = 0; releve < RELEVES; ++releve) {
        Journal& journal = *consoles[releve % 2];
        // One poll every 6 s, at 250 ms past the second: the polls span an hour, and a bound given to
        // the second must take in the whole second.
        maintenant = debut + qint64(releve) * 6000 + 250;
        QStringList lignes;
        for (int j = 0; j < 5; ++j) {
            const int n = releve * 5 + j;
            lignes << (n % 97 == 0 ? QStringLiteral("ALARM Overload\tT=%1 °C, \"hot\"").arg(n % 90)
                       : n % 89 == 0 ? QStringLiteral("raw C:\\x41 \x1b[2J NEL\u0085 LS\u2028 overload")
                                     : QStringLiteral("SPD %1 POS %2").arg(n % 300, 6, 10, QLatin1Char('0')).arg(n));
        }
        journal.noter_lignes(GenreLigne::Rx, lignes);
        if (releve % 50 == 0)
            journal.noter(GenreLigne::Tx, QStringLiteral("$C120"));
        if (releve % 120 == 7)
            journal.noter(GenreLigne::Erreur, QStringLiteral("Port série non connecté — OVERLOAD"));
        journal.vider();
    }
}

QByteArray commande(const QString& dossier, const QStringList& arguments)
{
    QProcess processus;
    processus.start(COMMANDE, QStringList{QStringLiteral("--dir"), dossier} + arguments);
    if (!processus.waitForFinished(DELAI_MS)) {
        processus.kill();
        processus.waitForFinished();
        return "did not end";
    }
    return processus.readAllStandardOutput();
}

QByteArray lire(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

void choisir(QComboBox* combo, const QString& texte)
{
    const int index = combo->findText(texte);
    QVERIFY2(index >= 0 || texte.isEmpty(), qPrintable(texte));
    combo->setCurrentIndex(std::max(index, 0));
}

} // namespace

class TestFenetreJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filtres_et_export_data();
    void filtres_et_export();
    void jours_et_cellules();
    void suit_les_nouveaux_en_bas();
    void copie_des_rangees();
    void clavier_et_lecteur_d_ecran();
    void depuis_la_fenetre_principale();
    void a_l_ecran();

private:
    QTemporaryDir dossier_;
    // The window on the day, read to its end.
    std::unique_ptr<FenetreJournal> ouvrir();
};

void TestFenetreJournal::initTestCase()
{
    QVERIFY(dossier_.isValid());
    ecrire_journee(dossier_.path());
    QVERIFY(QDir(dossier_.path()).entryList({QStringLiteral("journal-2026-12-16.*.log")}).size() >= 2);
}

std::unique_ptr<FenetreJournal> TestFenetreJournal::ouvrir()
{
    auto fenetre = std::make_unique<FenetreJournal>(dossier_.path());
    fenetre->show();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS); }();
    return fenetre;
}

void TestFenetreJournal::filtres_et_export_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("casse");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QTime>("depuis");
    QTest::addColumn<QTime>("jusqua");
    QTest::addColumn<QStringList>("options");
    const QTime debut(0, 0, 0);
    const QTime fin(23, 59, 59);
    const QStringList jour{"--since", "2026-12-16", "--until", "2026-12-16"};
    QTest::newRow("the whole day") << "" << false << "" << "" << debut << fin << jour;
    QTest::newRow("text, case ignored") << "overload" << false << "" << "" << debut << fin
                                        << jour + QStringList{"--grep", "overload", "-i"};
    QTest::newRow("text, case matched") << "Overload" << true << "" << "" << debut << fin
                                        << jour + QStringList{"--grep", "Overload"};
    QTest::newRow("text with an escape") << "C:\\x41 \x1b[2J" << true << "" << "" << debut << fin
                                         << jour + QStringList{"--grep", "C:\\x41 \x1b[2J"};
    QTest::newRow("text with a tab and a quote") << "\tT=1" << true << "" << "" << debut << fin
                                                 << jour + QStringList{"--grep", "\tT=1"};
    QTest::newRow("port") << "" << false << "ttyUSB1" << "" << debut << fin << jour + QStringList{"--port", "ttyUSB1"};
    QTest::newRow("kind TX") << "" << false << "" << "TX" << debut << fin << jour + QStringList{"--kind", "TX"};
    QTest::newRow("kind INFO") << "" << false << "" << "INFO" << debut << fin << jour + QStringList{"--kind", "INFO"};
    QTest::newRow("time range, both bounds included")
        << "" << false << "" << "" << QTime(10, 12, 0) << QTime(10, 18, 0)
        << QStringList{"--since", "2026-12-16T10:12:00", "--until", "2026-12-16T10:18:00"};
    QTest::newRow("all together") << "SPD 0000" << false << "ttyUSB0" << "RX" << QTime(10, 30, 0) << QTime(10, 40, 59)
                                  << QStringList{"--since", "2026-12-16T10:30:00", "--until", "2026-12-16T10:40:59",
                                                 "--grep", "SPD 0000", "-i", "--port", "ttyUSB0", "--kind", "RX"};
    QTest::newRow("nothing matches") << "absent" << false << "" << "" << debut << fin
                                     << jour + QStringList{"--grep", "absent"};
}

// The controls set as an operator sets them, the filtered rows exported to a file as the command
// prints them with the same filters, in both formats.
void TestFenetreJournal::filtres_et_export()
{
    QFETCH(QString, texte);
    QFETCH(bool, casse);
    QFETCH(QString, port);
    QFETCH(QString, genre);
    QFETCH(QTime, depuis);
    QFETCH(QTime, jusqua);
    QFETCH(QStringList, options);

    const auto fenetre = ouvrir();
    QCOMPARE(fenetre->jour(), JOUR);
    // Pasted, as a text with a tab or an escape can only be: applied after the pause in typing.
    QApplication::clipboard()->setText(texte);
    fenetre->champ_filtre->setFocus();
    QTest::keyClick(fenetre->champ_filtre, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(fenetre->champ_filtre->text(), texte);
    fenetre->case_casse->setChecked(casse);
    choisir(fenetre->combo_port, port);
    choisir(fenetre->combo_genre, genre);
    fenetre->heure_depuis->setTime(depuis);
    fenetre->heure_jusqua->setTime(jusqua);
    QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS);

    const QByteArray csv = commande(dossier_.path(), options + QStringList{"--format", "csv"});
    const QByteArray texte_journal = commande(dossier_.path(), options);
    QCOMPARE(fenetre->modele->rowCount(), texte_journal.count('\n'));
    QCOMPARE(fenetre->label_etat->text(),
             QStringLiteral("%1 of %2 records")
                 .arg(QLocale(QLocale::English).toString(texte_journal.count('\n')),
                      QLocale(QLocale::English).toString(fenetre->modele->nombre_enregistrements())));

    QTemporaryDir sorties;
    const QString chemin_csv = sorties.filePath(QStringLiteral("export.csv"));
    const QString chemin_texte = sorties.filePath(QStringLiteral("export.log"));
    QVERIFY(fenetre->exporter(chemin_csv, FenetreJournal::FormatExport::Csv));
    QVERIFY(fenetre->exporter(chemin_texte, FenetreJournal::FormatExport::Texte));
    QCOMPARE(lire(chemin_csv), csv);
    QCOMPARE(lire(chemin_texte), texte_journal);
}

// The days present, newest first; another day's records; the cells as an operator reads them; a
// file that cannot be written said in the status line.
void TestFenetreJournal::jours_et_cellules()
{
    const auto fenetre = ouvrir();
    QCOMPARE(fenetre->combo_jour->count(), 2);
    QCOMPARE(fenetre->combo_jour->itemText(0), QStringLiteral("2026-12-16"));
    QCOMPARE(fenetre->combo_jour->itemText(1), QStringLiteral("2026-12-15"));
    QCOMPARE(fenetre->combo_port->count(), 4); // all, "-" (the console's start), and the two ports
    for (const char* port : {"-", "ttyUSB0", "ttyUSB1"})
        QVERIFY2(fenetre->combo_port->findText(port) > 0, qPrintable(port));

    // The row of the first line with escapes: the time of the day, the text as the motor sent it.
    fenetre->champ_filtre->setText(QStringLiteral("raw C:"));
    fenetre->case_casse->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS);
    QVERIFY(fenetre->modele->rowCount() > 0);
    const QByteArray premiere = commande(dossier_.path(), {"--grep", "raw C:"}).split('\n').first();
    const QList<QByteArray> champs = premiere.split('\t');
    auto cellule = [&](int colonne, int role = Qt::DisplayRole) {
        return fenetre->modele->index(0, colonne).data(role).toString();
    };
    QCOMPARE(cellule(ModeleJournal::Heure), QString::fromLatin1(champs.at(0).mid(11, 12)));
    QCOMPARE(cellule(ModeleJournal::Heure, Qt::ToolTipRole), QString::fromLatin1(champs.at(0)));
    QCOMPARE(cellule(ModeleJournal::Port), QString::fromLatin1(champs.at(1)));
    QCOMPARE(cellule(ModeleJournal::Genre), QStringLiteral("RX"));
    QVERIFY2(cellule(ModeleJournal::Texte).startsWith(QStringLiteral("raw C:\\x41 \x1b[2J NEL\u0085 LS\u2028 ")),
             qPrintable(cellule(ModeleJournal::Texte)));

    // The day before, chosen from the list: its own records, its own ports.
    fenetre->combo_jour->setCurrentIndex(1);
    emit fenetre->combo_jour->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS);
    QCOMPARE(fenetre->jour(), VEILLE);
    fenetre->champ_filtre->clear();
    QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS);
    QCOMPARE(fenetre->modele->rowCount(), commande(dossier_.path(), {"--since", "2026-12-15", "--until", "2026-12-15"}).count('\n'));
    QCOMPARE(fenetre->combo_port->count(), 3);

    // A folder in the file's place: the export fails and says so.
    QTemporaryDir sorties;
    QDir(sorties.path()).mkdir(QStringLiteral("export.csv"));
    QVERIFY(!fenetre->exporter(sorties.filePath(QStringLiteral("export.csv")), FenetreJournal::FormatExport::Csv));
    QVERIFY2(fenetre->label_etat->text().startsWith(QStringLiteral("Cannot export to ")), qPrintable(fenetre->label_etat->text()));
}

// A record written while the table is at its bottom shows and is scrolled to; one written while
// the operator reads further up shows without moving the table.
void TestFenetreJournal::suit_les_nouveaux_en_bas()
{
    QTemporaryDir dossier;
    QVERIFY(QFile::copy(dossier_.filePath(QStringLiteral("journal-2026-12-16.log")),
                        dossier.filePath(QStringLiteral("journal-2026-12-16.log"))));
    // Another console, started before the window opened (its start is on record).
    qint64 maintenant = QDateTime(JOUR, QTime(12, 0)).toMSecsSinceEpoch();
    Journal console(Reglages{}, dossier.path(), [&maintenant] { return maintenant; });
    console.vider();
    console.definir_port(QStringLiteral("ttyUSB0"));
    FenetreJournal fenetre(dossier.path());
    fenetre.show();
    QTRY_VERIFY_WITH_TIMEOUT(fenetre.est_a_jour(), DELAI_MS);
    const int avant = fenetre.modele->rowCount();
    QScrollBar* barre = fenetre.table->verticalScrollBar();
    QVERIFY(barre->maximum() > 0);
    fenetre.table->scrollToBottom();

    console.noter_lignes(GenreLigne::Rx, {QStringLiteral("NEW AT THE BOTTOM")});
    console.vider();
    QTRY_COMPARE_WITH_TIMEOUT(fenetre.modele->rowCount(), avant + 1, DELAI_MS);
    QCOMPARE(fenetre.modele->index(avant, ModeleJournal::Texte).data().toString(), QStringLiteral("NEW AT THE BOTTOM"));
    QTRY_COMPARE(barre->value(), barre->maximum());
    QVERIFY(fenetre.table->viewport()->rect().contains(fenetre.table->visualRect(fenetre.modele->index(avant, 0))));

    barre->setValue(barre->maximum() / 2);
    const int milieu = barre->value();
    maintenant += 1000;
    console.noter_lignes(GenreLigne::Rx, {QStringLiteral("NEW, READ LATER")});
    console.vider();
    QTRY_COMPARE_WITH_TIMEOUT(fenetre.modele->rowCount(), avant + 2, DELAI_MS);
    QCOMPARE(barre->value(), milieu);

    // A filter the new record does not pass keeps it out.
    fenetre.chercher(QStringLiteral("NEW"));
    QTRY_VERIFY_WITH_TIMEOUT(fenetre.est_a_jour(), DELAI_MS);
    QCOMPARE(fenetre.modele->rowCount(), 2);
    maintenant += 1000;
    console.noter_lignes(GenreLigne::Rx, {QStringLiteral("OTHER"), QStringLiteral("NEW AGAIN")});
    console.vider();
    QTRY_COMPARE_WITH_TIMEOUT(fenetre.modele->rowCount(), 3, DELAI_MS);
    QCOMPARE(fenetre.modele->nombre_enregistrements(), avant + 4);
}

// Ctrl+C on the table copies the selected rows whole, in order, as the journal's own lines.
void TestFenetreJournal::copie_des_rangees()
{
    const auto fenetre = ouvrir();
    const QList<QByteArray> lignes = commande(dossier_.path(), {"--since", "2026-12-16", "--until", "2026-12-16"}).split('\n');
    QTableView* table = fenetre->table;
    table->setFocus();
    table->selectionModel()->select(fenetre->modele->index(5, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->selectionModel()->select(QItemSelection(fenetre->modele->index(1, 0), fenetre->modele->index(3, 3)),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QByteArray attendu = lignes.at(1) + '\n' + lignes.at(2) + '\n' + lignes.at(3) + '\n' + lignes.at(5) + '\n';
    QTRY_COMPARE(QApplication::clipboard()->text(), QString::fromUtf8(attendu));
}

// Every control named for a screen reader, Tab through them in the order shown, Escape closes.
void TestFenetreJournal::clavier_et_lecteur_d_ecran()
{
    QAccessible::setActive(true);
    const auto fenetre = ouvrir();
    fenetre->activateWindow(); // no window manager under Xvfb does it
    QVERIFY(QTest::qWaitForWindowActive(fenetre.get()));
    const QList<QWidget*> ordre = {fenetre->combo_jour,   fenetre->champ_filtre, fenetre->case_casse,
                                   fenetre->combo_port,   fenetre->combo_genre,  fenetre->heure_depuis,
                                   fenetre->heure_jusqua, fenetre->table,        fenetre->bouton_exporter};
    // What a screen reader says of each: its name, or on Linux for a list (whose name is its
    // entry there) the label that labels it.
    auto nom_lu = [](QWidget* controle) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(controle);
        const auto etiquettes = interface->relations(QAccessible::Label);
        return etiquettes.isEmpty() ? interface->text(QAccessible::Name) : etiquettes.first().first->text(QAccessible::Name);
    };
    QStringList noms;
    for (QWidget* controle : ordre)
        noms << nom_lu(controle);
    QCOMPARE(noms, QStringList({"Day", "Filter", "Match case", "Port", "Kind", "From", "To", "Journal records",
                                "Export the records shown"}));
    QCOMPARE(nom_lu(fenetre->label_etat).isEmpty(), false);
    QAccessible::setActive(false);

    ordre.first()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ordre.first());
    for (qsizetype i = 1; i < ordre.size(); ++i) {
        // A time field's Tab goes through its hours, minutes and seconds first, as Qt's all do.
        QWidget* avant = QApplication::focusWidget();
        for (int section = 0; section < 3 && QApplication::focusWidget() == avant; ++section)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == ordre.at(i) || ordre.at(i)->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(ordre.at(i)->objectName()));
    }
    // Escape from the table, then from a field: the window closes.
    fenetre->table->setFocus();
    QTest::keyClick(fenetre->table, Qt::Key_Escape);
    QTRY_VERIFY(!fenetre->isVisible());
    fenetre->show();
    fenetre->activateWindow(); // no window manager under Xvfb does it
    QVERIFY(QTest::qWaitForWindowActive(fenetre.get()));
    fenetre->champ_filtre->setFocus();
    QTest::keyClick(fenetre->champ_filtre, Qt::Key_Escape);
    QTRY_VERIFY(!fenetre->isVisible());
}

// Ctrl+J and "Journal…" in the monitor's menu open one window of its own over the console's
// folder; the main window's content is left as it was; a text from the find bar filters it.
void TestFenetreJournal::depuis_la_fenetre_principale()
{
    MonIHM ihm;
    ihm.show();
    ihm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ihm));
    const QList<QWidget*> enfants = ihm.findChildren<QWidget*>();
    QTest::keyClick(&ihm, Qt::Key_J, Qt::ControlModifier);
    QTRY_VERIFY(ihm.fenetre_journal && ihm.fenetre_journal->isVisible());
    QVERIFY(ihm.fenetre_journal->isWindow());
    for (QWidget* enfant : ihm.findChildren<QWidget*>()) {
        QVERIFY2(enfants.contains(enfant) || enfant->window() != &ihm, qPrintable(enfant->objectName()));
    }
    ihm.fenetre_journal->close();
    QTRY_VERIFY(!ihm.fenetre_journal); // closed, it gives its day back

    auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);
    QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(5, 5), moniteur->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(moniteur->viewport(), &clic);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    auto* action = menu->findChild<QAction*>(QStringLiteral("action_journal"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Journal…"));
    action->trigger();
    menu->close();
    QTRY_VERIFY(ihm.fenetre_journal && ihm.fenetre_journal->isVisible());
    FenetreJournal* premiere = ihm.fenetre_journal;

    // The console's own journal of today, in the tests' folder: its start record found by text.
    ihm.journal->vider();
    QCOMPARE(ihm.ouvrir_journal(QStringLiteral("Console started")), premiere);
    QCOMPARE(ihm.fenetre_journal->champ_filtre->text(), QStringLiteral("Console started"));

    // Nothing of it in the monitor: the find bar offers the journal, which opens on its text.
    ihm.barre_recherche->ouvrir();
    QTest::keyClicks(ihm.barre_recherche->champ, QStringLiteral("Console ended"));
    QTRY_VERIFY(ihm.barre_recherche->bouton_journal->isVisible());
    ihm.barre_recherche->bouton_journal->click();
    QCOMPARE(ihm.fenetre_journal, premiere);
    QCOMPARE(ihm.fenetre_journal->champ_filtre->text(), QStringLiteral("Console ended"));
    // Typed, as the operator does: a text set by the program filters only when the window asks.
    ihm.fenetre_journal->champ_filtre->clear();
    QTest::keyClicks(ihm.fenetre_journal->champ_filtre, QStringLiteral("Console started"));
    QCOMPARE(ihm.fenetre_journal->jour(), QDate::currentDate());
    QTRY_VERIFY_WITH_TIMEOUT(ihm.fenetre_journal->est_a_jour(), DELAI_MS);
    QVERIFY(ihm.fenetre_journal->modele->rowCount() >= 1);
}

// On the screen as it is (under Xvfb: at scales 1 and 2): every control whole and apart, the rows
// tall enough for their text and painted. PXR30_IMAGE_JOURNAL=<file> keeps the picture.
void TestFenetreJournal::a_l_ecran()
{
    const auto fenetre = ouvrir();
    fenetre->combo_port->setCurrentIndex(fenetre->combo_port->findText(QStringLiteral("ttyUSB1")));
    QTRY_VERIFY_WITH_TIMEOUT(fenetre->est_a_jour(), DELAI_MS);
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
    const QList<QWidget*> controles = {fenetre->combo_jour,   fenetre->champ_filtre, fenetre->case_casse,
                                       fenetre->combo_port,   fenetre->combo_genre,  fenetre->heure_depuis,
                                       fenetre->heure_jusqua, fenetre->table,        fenetre->bouton_exporter,
                                       fenetre->label_etat};
    for (QWidget* controle : controles) {
        const QRect rect(controle->mapTo(fenetre.get(), QPoint(0, 0)), controle->size());
        QVERIFY2(fenetre->rect().contains(rect), qPrintable(controle->objectName()));
        QVERIFY2(controle->width() >= controle->minimumSizeHint().width(), qPrintable(controle->objectName()));
        for (QWidget* autre : controles) {
            const QRect autre_rect(autre->mapTo(fenetre.get(), QPoint(0, 0)), autre->size());
            QVERIFY2(autre == controle || !rect.intersects(autre_rect),
                     qPrintable(controle->objectName() + u' ' + autre->objectName()));
        }
    }
    QVERIFY(fenetre->table->rowHeight(0) >= fenetre->table->fontMetrics().height());

    const QImage image = fenetre->grab().toImage();
    const qreal echelle = fenetre->devicePixelRatioF();
    QCOMPARE(image.size(), (QSizeF(fenetre->size()) * echelle).toSize());
    // The first row's text cell holds ink of more than one colour.
    const QRect cellule = fenetre->table->visualRect(fenetre->modele->index(0, ModeleJournal::Texte))
                              .translated(fenetre->table->viewport()->mapTo(fenetre.get(), QPoint(0, 0)));
    const QImage rangee = image.copy(QRectF(QRectF(cellule).topLeft() * echelle, QRectF(cellule).size() * echelle).toRect());
    QSet<QRgb> couleurs;
    for (int y = 0; y < rangee.height(); ++y)
        for (int x = 0; x < rangee.width(); ++x)
            couleurs.insert(rangee.pixel(x, y));
    QVERIFY2(couleurs.size() > 2, qPrintable(QString::number(couleurs.size())));
    if (qEnvironmentVariableIsSet("PXR30_IMAGE_JOURNAL"))
        QVERIFY(image.save(qEnvironmentVariable("PXR30_IMAGE_JOURNAL")));
}

int main(int argc, char* argv[])
{
    // Stamps and local bounds of a zone with an offset, whatever the machine's.
    qputenv("TZ", "Europe/Paris");
    ::tzset();
    QApplication application(argc, argv);
    TestFenetreJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_fenetre_journal.moc"
