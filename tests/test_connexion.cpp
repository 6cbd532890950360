/*
 * Takes a connection through scripted steps such as choosing a port, unplugging the device,
 * plugging it in again or blocking its line, and checks everything the connection reports. The
 * table names the steps in words, and the test turns each word into an action on a bench. The
 * bench keeps what the connection signals in lists, which are compared at the end with expected
 * texts once their names in braces are filled in. The journal files are compared last, because
 * reading them first ends the connection.
 */
#include "connexion.h"
#include "fichiers_journal.h"
#include "journal.h"
#include "lecture_journal.h"
#include "moteur_pty.h"
#include "reconnexion.h"
#include "reglages.h"
#include "serial_comm.h"
#include "voies_port.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

PeripheriqueSerie usb(const QString& noeud, const QString& numero)
{
    // Two devices made here differ only by node and serial number, so the number alone identifies
    // a device that comes back under another node. The two USB identifiers appear in the expected
    // texts as four hexadecimal digits, 0403 and 6001.
    return {noeud, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), numero, 0x0403, 0x6001};
}

QString nom(EtatConnexion etat)
{
    // The expected events in the table are written with these words, so a change here must be made
    // there too. Without a default case, a compiler can warn about a state that was added and not
    // named.
    switch (etat) {
    case EtatConnexion::Libre:
        return QStringLiteral("Libre");
    case EtatConnexion::Connecte:
        return QStringLiteral("Connecte");
    case EtatConnexion::Perdu:
        return QStringLiteral("Perdu");
    case EtatConnexion::Attendu:
        return QStringLiteral("Attendu");
    }
    return QStringLiteral("?");
}

QString nom(CauseEtat cause)
{
    // Follows the state in an event, as in "Attendu perte <port>".
    switch (cause) {
    case CauseEtat::Choix:
        return QStringLiteral("choix");
    case CauseEtat::Perte:
        return QStringLiteral("perte");
    case CauseEtat::Retour:
        return QStringLiteral("retour");
    case CauseEtat::Abandon:
        return QStringLiteral("abandon");
    }
    return QStringLiteral("?");
}

QString nom(GenreLigne genre)
{
    // Starts a monitor line in the list of events, as in "ERR <text>".
    switch (genre) {
    case GenreLigne::Rx:
        return QStringLiteral("RX");
    case GenreLigne::Tx:
        return QStringLiteral("TX");
    case GenreLigne::Erreur:
        return QStringLiteral("ERR");
    case GenreLigne::Info:
        return QStringLiteral("INFO");
    }
    return QStringLiteral("?");
}

// A connection to motors on pseudo-terminals behind symbolic links that play device nodes, in a
// directory of the test's own: a link removed is a device unplugged, a link made again one
// plugged in. Everything the connection says is noted in order.
struct Banc
{
    QTemporaryDir noeuds;
    QTemporaryDir dossier_journal;
    Reglages reglages;
    // What counts as plugged in: the connection gets its list of devices from here.
    QList<PeripheriqueSerie> branches;
    // Keyed by the short node name, such as "ttyUSB0". The entry stays after an unplugging, until
    // the same node is plugged in again.
    std::map<QString, std::unique_ptr<MoteurPty>> moteurs;
    SerialCommunication liaison;
    // Built from the settings and the directory, so both are declared above it.
    Journal journal{reglages, dossier_journal.path()};
    // Declared after the link, the settings, the devices and the journal it works with, so it is
    // destroyed before them.
    std::unique_ptr<Connexion> connexion;

    // The last state announced by a signal, compared at the end with the one the connection holds.
    EtatConnexion dernier = EtatConnexion::Libre;
    QStringList evenements; // states, received lines and monitor lines, in order
    QStringList avis;
    QString infobulle;
    QStringList incoherences; // a state said that the connection does not hold

    Banc()
    {
        // The channel comes from the global table filled in initTestCase_data and is set before
        // any port is opened.
        liaison.choisir_voie(voie_du_test());
        // The devices are given as a function, so the connection sees the list as it is at each
        // call. This lambda and those below keep the address of the bench, which therefore must
        // not move.
        connexion = std::make_unique<Connexion>(
            liaison, reglages, &journal, [this] { return branches; }, nullptr);
        // These connections have no receiver object and last as long as the sender, so resetting
        // the connection ends them all.
        QObject::connect(connexion.get(), &Connexion::etat_change,
                         [this](EtatConnexion etat, CauseEtat cause, const QString& port, const QString& texte) {
                             // A listener that asks for the state while handling the signal must
                             // get the state just announced. A mismatch is only noted here and
                             // makes the test fail at its end.
                             if (connexion->etat() != etat)
                                 incoherences << nom(etat) + QStringLiteral(" said, ") + nom(connexion->etat())
                                         + QStringLiteral(" held");
                             dernier = etat;
                             evenements << nom(etat) + u' ' + nom(cause) + u' ' + port;
                             // The tooltip comes with each change of state and can also come alone
                             // through the next signal; the last one received counts.
                             infobulle = texte;
                         });
        QObject::connect(connexion.get(), &Connexion::infobulle, [this](const QString& texte) { infobulle = texte; });
        // Received lines go into the same list as the states, so the test can tell that a motor's
        // last words were shown before its loss.
        QObject::connect(connexion.get(), &Connexion::recues, [this](const QList<LigneRecue>& lignes) {
            for (const LigneRecue& ligne : lignes)
                evenements << QStringLiteral("RX ") + ligne.texte;
        });
        QObject::connect(connexion.get(), &Connexion::ligne,
                         [this](GenreLigne genre, const QString& texte) { evenements << nom(genre) + u' ' + texte; });
        // Only the port is kept from a notice; its second text is ignored.
        QObject::connect(connexion.get(), &Connexion::avis_perte,
                         [this](const QString& port, const QString&) { avis << QStringLiteral("perte ") + port; });
        QObject::connect(connexion.get(), &Connexion::avis_reconnexion, [this](const QString& port, const QString&) {
            avis << QStringLiteral("reconnexion ") + port;
        });
        QObject::connect(connexion.get(), &Connexion::avis_abandon,
                         [this](const QString& port, const QString&) { avis << QStringLiteral("abandon ") + port; });
    }

    [[nodiscard]] QString noeud(const QString& nom) const { return noeuds.filePath(nom); }

    // A fresh motor behind the node `nom`, listed with the serial number `numero`.
    void brancher(const QString& nom, const QString& numero)
    {
        auto& moteur = moteurs[nom];
        // The new motor is created before the one left from an earlier unplugging is released.
        moteur = std::make_unique<MoteurPty>();
        // The link cannot be made while one of that name exists, so a node has to be unplugged
        // before it is plugged in again. A failure stops the whole program, as no later result
        // would mean anything.
        if (!QFile::link(moteur->chemin(), noeud(nom)))
            qFatal("cannot make the link %s", qPrintable(noeud(nom)));
        // Listed only once the node exists, so that a device found in the list can be opened.
        branches.append(usb(noeud(nom), numero));
    }

    // The cable goes: the node first, then the line.
    void arracher(const QString& nom)
    {
        // Removes the symbolic link, not the terminal behind it. When the line drops, the node and
        // the listing are already gone, so the loss reads as a device that disappeared.
        QFile::remove(noeud(nom));
        branches.removeIf([this, &nom](const PeripheriqueSerie& p) { return p.nom == noeud(nom); });
        moteurs.at(nom)->raccrocher();
    }

    // Polls as the window does until the link is no longer shown connected.
    [[nodiscard]] bool relever_jusqua_la_perte()
    {
        // Gives up after five seconds, in which case the result is false and the calling step
        // fails.
        QDeadlineTimer echeance(5000);
        while (connexion->etat() == EtatConnexion::Connecte && !echeance.hasExpired()) {
            connexion->relever();
            // Runs the event loop between two polls, so the link can handle what the terminal
            // signals.
            QTest::qWait(10);
        }
        return connexion->etat() != EtatConnexion::Connecte;
    }

    // The journal's connection records, "<port>\t<text>", once the connection has ended.
    [[nodiscard]] QStringList connexions_du_journal()
    {
        // Ending the connection writes its last "Disconnected" record, so this comes before the
        // files are read. The pointer is null afterwards: nothing may use the connection after
        // this call.
        connexion.reset();
        journal.vider();
        QStringList trouvees;
        for (const QString& chemin : fichiers_dans_l_ordre(dossier_journal.path())) {
            for (const QByteArray& ligne : lire_fichier(chemin).split('\n')) {
                const auto analyse = lecture_journal::analyser_ligne(ligne);
                // Skips pieces that hold no record and records of other kinds.
                if (!analyse.enregistrement || analyse.enregistrement->genre != "INFO")
                    continue;
                const QString texte = lecture_journal::texte(*analyse.enregistrement);
                // Other INFO records may be in the journal; these two beginnings select the start
                // and the end of a connection.
                if (texte.startsWith(QStringLiteral("Connected to port "))
                    || texte.startsWith(QStringLiteral("Disconnected from port ")))
                    trouvees << lecture_journal::port(*analyse.enregistrement) + u'\t' + texte;
            }
        }
        return trouvees;
    }
};

// `attendu` with its names filled in; a final '*' makes it a beginning that `texte` must have.
bool correspond(const QString& texte, const QString& attendu)
{
    return attendu.endsWith(u'*') ? texte.startsWith(attendu.chopped(1)) : texte == attendu;
}

} // namespace

class TestConnexion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the tests. Rows of this global table multiply those of
    // transitions: each scenario runs once for each channel.
    void initTestCase_data() { colonne_voies(); }
    void transitions_data();
    void transitions();

private:
    // Not a slot, so Qt Test does not run it as a test.
    static QString developper(QString texte, const Banc& banc);
};

QString TestConnexion::developper(QString texte, const Banc& banc)
{
    // The tooltip puts the description on five lines. The journal needs it on one, so the
    // {desc_...} names give the same text with each newline turned into "; ".
    const QString description = QStringLiteral("Description: FT232R USB UART\nManufacturer: FTDI\nSerial number: "
                                               "%1\nUSB vendor ID: 0403\nUSB product ID: 6001");
    const QString usb0 = banc.noeud(QStringLiteral("ttyUSB0"));
    // The order matters, as the names are replaced one after the other. {perte_usb0} becomes a
    // sentence that itself contains {usb0}, so {usb0} has to come later in the list to be filled
    // in as well.
    const QList<std::pair<QString, QString>> noms{
        {QStringLiteral("{perte_usb0}"),
         QStringLiteral("Port série non connecté — port {usb0} : le périphérique a disparu (débranché ou éteint ?).")},
        {QStringLiteral("{delai_usb0}"),
         QStringLiteral("Port série non connecté — port {usb0} : le moteur ne prend plus "
                        "les commandes (délai d'écriture dépassé).")},
        {QStringLiteral("{attente_usb0}"),
         QStringLiteral("Reconnexion automatique : la console attend le retour de ce périphérique (FT232R USB UART, "
                        "n° FT5XK2P1), sous n'importe quel nom de port, et le rouvrira aussitôt. Choisir une entrée "
                        "de la liste des ports arrête l'attente.")},
        {QStringLiteral("{retour_usb0}"), QStringLiteral("Reconnecté au port {usb0} (FT232R USB UART, n° FT5XK2P1).")},
        {QStringLiteral("{bulle_usb0}"), description.arg(QStringLiteral("FT5XK2P1"))},
        {QStringLiteral("{bulle_acm0}"), description.arg(QStringLiteral("AUTRE"))},
        {QStringLiteral("{desc_usb0}"),
         QString(description.arg(QStringLiteral("FT5XK2P1"))).replace(u'\n', QStringLiteral("; "))},
        {QStringLiteral("{desc_acm0}"),
         QString(description.arg(QStringLiteral("AUTRE"))).replace(u'\n', QStringLiteral("; "))},
        {QStringLiteral("{usb0}"), usb0},
        {QStringLiteral("{acm0}"), banc.noeud(QStringLiteral("ttyACM0"))},
        {QStringLiteral("{absent}"), banc.noeud(QStringLiteral("ttyUSB9"))},
    };
    for (const auto& [nom, valeur] : noms)
        texte.replace(nom, valeur);
    return texte;
}

void TestConnexion::transitions_data()
{
    // Each step must be spelled exactly as in transitions, which fails on a word it does not know.
    QTest::addColumn<QStringList>("etapes");
    // The states entered, by what and with the port each carries, the lines received and the
    // monitor's lines, in order.
    QTest::addColumn<QStringList>("evenements");
    QTest::addColumn<QString>("infobulle");
    QTest::addColumn<QStringList>("avis");
    // The journal's records of each connection, "<port>\t<text>", the connection's end included.
    QTest::addColumn<QStringList>("journal");

    const QString connecte_usb0 = QStringLiteral("{usb0}\tConnected to port {usb0} — {desc_usb0}");
    const QString deconnecte_usb0 = QStringLiteral("{usb0}\tDisconnected from port {usb0} — {desc_usb0}");
    // Even a row that never disconnects expects the second record, since the bench ends the
    // connection to read the journal.
    const QStringList journal_usb0{connecte_usb0, deconnecte_usb0};
    const QString connecte_acm0 = QStringLiteral("{acm0}\tConnected to port {acm0} — {desc_acm0}");
    const QString deconnecte_acm0 = QStringLiteral("{acm0}\tDisconnected from port {acm0} — {desc_acm0}");

    QTest::newRow("a choice that succeeds")
        << QStringList{QStringLiteral("choisir usb0")} << QStringList{QStringLiteral("Connecte choix {usb0}")}
        << QStringLiteral("{bulle_usb0}") << QStringList{} << journal_usb0;
    // The state carries the port that was asked for, though it never opened. No connection took
    // place, so there is no record and no notice. The star stands for the reason given after the
    // colon.
    QTest::newRow("a choice that fails") << QStringList{QStringLiteral("choisir absent")}
                                         << QStringList{QStringLiteral("Libre choix {absent}"),
                                                        QStringLiteral("ERR Impossible d'ouvrir le port {absent} : *")}
                                         << QStringLiteral("Impossible d'ouvrir le port {absent} : *") << QStringList{}
                                         << QStringList{};
    // The state carries the text of the entry instead of a port, and the tooltip is emptied.
    QTest::newRow("the placeholder after a connection")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("choisir aucun")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Libre choix Select a port")}
        << QString() << QStringList{} << journal_usb0;
    // The first connection is closed in the journal before the second is opened there, but no
    // Libre state is announced between them.
    QTest::newRow("another port chosen while connected: each connection recorded")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("choisir acm0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Connecte choix {acm0}")}
        << QStringLiteral("{bulle_acm0}") << QStringList{}
        << QStringList{connecte_usb0, deconnecte_usb0, connecte_acm0, deconnecte_acm0};
    // The state comes first, then the error, then the explanation of the wait. The tooltip joins
    // the two texts with a newline.
    QTest::newRow("a hang-up, the device gone: awaited")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("arracher usb0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Attendu perte {usb0}"),
                       QStringLiteral("ERR {perte_usb0}"), QStringLiteral("INFO {attente_usb0}")}
        << QStringLiteral("{perte_usb0}\n{attente_usb0}") << QStringList{QStringLiteral("perte {usb0}")}
        << journal_usb0;
    // The node and the listing are still there, unlike after a hang-up, and the state is Perdu
    // with no explanation of a wait.
    QTest::newRow("a write time-out: lost, not awaited")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("delai d'ecriture")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Perdu perte {usb0}"),
                       QStringLiteral("ERR {delai_usb0}")}
        << QStringLiteral("{delai_usb0}") << QStringList{QStringLiteral("perte {usb0}")} << journal_usb0;
    // Same unplugging as above, but the state goes straight to Perdu and the tooltip holds the
    // error alone.
    QTest::newRow("a hang-up, the automatic reconnection off: lost")
        << QStringList{QStringLiteral("reconnexion automatique off"), QStringLiteral("choisir usb0"),
                       QStringLiteral("arracher usb0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Perdu perte {usb0}"),
                       QStringLiteral("ERR {perte_usb0}")}
        << QStringLiteral("{perte_usb0}") << QStringList{QStringLiteral("perte {usb0}")} << journal_usb0;
    // The return is a connection of its own, with its own pair of records, and the user gets a
    // second notice.
    QTest::newRow("the device back: connected again")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("arracher usb0"),
                       QStringLiteral("rebrancher usb0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"),  QStringLiteral("Attendu perte {usb0}"),
                       QStringLiteral("ERR {perte_usb0}"),       QStringLiteral("INFO {attente_usb0}"),
                       QStringLiteral("Connecte retour {usb0}"), QStringLiteral("INFO {retour_usb0}")}
        << QStringLiteral("{bulle_usb0}")
        << QStringList{QStringLiteral("perte {usb0}"), QStringLiteral("reconnexion {usb0}")}
        << QStringList{connecte_usb0, deconnecte_usb0, connecte_usb0, deconnecte_usb0};
    // The wait ends in silence: no Perdu state and no notice of abandonment come between Attendu
    // and the new connection.
    QTest::newRow("a choice during the wait ends it")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("arracher usb0"), QStringLiteral("choisir acm0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("Attendu perte {usb0}"),
                       QStringLiteral("ERR {perte_usb0}"), QStringLiteral("INFO {attente_usb0}"),
                       QStringLiteral("Connecte choix {acm0}")}
        << QStringLiteral("{bulle_acm0}") << QStringList{QStringLiteral("perte {usb0}")}
        << QStringList{connecte_usb0, deconnecte_usb0, connecte_acm0, deconnecte_acm0};
    // Both newcomers carry the serial number of the lost device, so neither is opened. The event
    // and the notice still name the port that was lost, not the new nodes. The journal gains
    // nothing, as the connection had already ended with the loss.
    QTest::newRow("two devices that could each be the lost one: the wait given up")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("arracher usb0"), QStringLiteral("jumeaux")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"),
                       QStringLiteral("Attendu perte {usb0}"),
                       QStringLiteral("ERR {perte_usb0}"),
                       QStringLiteral("INFO {attente_usb0}"),
                       QStringLiteral("Perdu abandon {usb0}"),
                       QStringLiteral("ERR Reconnexion automatique abandonnée : *")}
        << QStringLiteral("Reconnexion automatique abandonnée : *")
        << QStringList{QStringLiteral("perte {usb0}"), QStringLiteral("abandon {usb0}")} << journal_usb0;
    // The link closed itself before the poll: the choice shows what it gathered and why it
    // closed, and waits for nothing.
    QTest::newRow("a loss the choice reveals: shown first, not awaited")
        << QStringList{QStringLiteral("choisir usb0"), QStringLiteral("arracher usb0 avant le releve"),
                       QStringLiteral("choisir acm0")}
        << QStringList{QStringLiteral("Connecte choix {usb0}"), QStringLiteral("RX dernier mot"),
                       QStringLiteral("Perdu perte {usb0}"), QStringLiteral("ERR {perte_usb0}"),
                       QStringLiteral("Connecte choix {acm0}")}
        << QStringLiteral("{bulle_acm0}") << QStringList{QStringLiteral("perte {usb0}")}
        << QStringList{connecte_usb0, deconnecte_usb0, connecte_acm0, deconnecte_acm0};
}

// Plays the steps of the row in order, then compares all that the bench noted. A step that causes
// a loss or a return waits for it before the next one begins.
void TestConnexion::transitions()
{
    QFETCH(QStringList, etapes);
    QFETCH(QStringList, evenements);
    QFETCH(QString, infobulle);
    QFETCH(QStringList, avis);
    QFETCH(QStringList, journal);

    Banc banc;
    // Both devices are plugged in at the start of every row. No row ever plugs in "ttyUSB9", which
    // serves as the port that cannot be opened.
    banc.brancher(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1"));
    banc.brancher(QStringLiteral("ttyACM0"), QStringLiteral("AUTRE"));
    for (const QString& etape : std::as_const(etapes)) {
        if (etape == QStringLiteral("choisir usb0")) {
            banc.connexion->choisir(banc.noeud(QStringLiteral("ttyUSB0")));
        } else if (etape == QStringLiteral("choisir acm0")) {
            banc.connexion->choisir(banc.noeud(QStringLiteral("ttyACM0")));
        } else if (etape == QStringLiteral("choisir absent")) {
            banc.connexion->choisir(banc.noeud(QStringLiteral("ttyUSB9")));
        } else if (etape == QStringLiteral("choisir aucun")) {
            // With true, the text is an entry that stands for no port, so it is not opened and
            // gives no error.
            banc.connexion->choisir(QStringLiteral("Select a port"), true);
        } else if (etape == QStringLiteral("reconnexion automatique off")) {
            // Changed after the connection was built, which must follow the setting as it is when
            // the loss occurs.
            banc.reglages.reconnexion_automatique = false;
        } else if (etape == QStringLiteral("arracher usb0")) {
            banc.arracher(QStringLiteral("ttyUSB0"));
            QVERIFY(banc.relever_jusqua_la_perte());
        } else if (etape == QStringLiteral("arracher usb0 avant le releve")) {
            // The motor's last line reaches the link, then a command meets the hang-up.
            banc.moteurs.at(QStringLiteral("ttyUSB0"))->ecrire("dernier mot\n");
            // "dernier mot" and its newline make 12 bytes. They must have reached the link before
            // the cable goes, or the line could be lost with it.
            QVERIFY(attendre_reception(banc.liaison, 12));
            banc.arracher(QStringLiteral("ttyUSB0"));
            banc.liaison.envoyer_commande(QByteArrayLiteral("$DS\r\n"));
            // The link is closed but the connection has not polled it and still says Connecte. The
            // choice in the next step has to discover the loss: it shows the received line first,
            // then the loss, then the new port.
            QVERIFY(!banc.liaison.est_connecte());
            QCOMPARE(banc.connexion->etat(), EtatConnexion::Connecte);
        } else if (etape == QStringLiteral("delai d'ecriture")) {
            // The motor stops reading: a long command times out and the link closes itself.
            banc.liaison.envoyer_commande(QByteArray(64 * 1024, 'x'));
            QVERIFY(banc.relever_jusqua_la_perte());
        } else if (etape == QStringLiteral("rebrancher usb0")) {
            banc.brancher(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1"));
            // No port is chosen here: the connection must find the device by itself while the
            // event loop runs, within ten seconds.
            QTRY_COMPARE_WITH_TIMEOUT(banc.connexion->etat(), EtatConnexion::Connecte, 10000);
        } else if (etape == QStringLiteral("jumeaux")) {
            // Both are plugged in before the event loop runs again. With a pause between them, the
            // first could be taken for the lost device and opened.
            banc.brancher(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1"));
            banc.brancher(QStringLiteral("ttyUSB2"), QStringLiteral("FT5XK2P1"));
            QTRY_COMPARE_WITH_TIMEOUT(banc.connexion->etat(), EtatConnexion::Perdu, 10000);
        } else {
            // A misspelled step fails the test instead of being passed over.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + etape));
        }
    }

    QCOMPARE(banc.incoherences, QStringList{});
    QCOMPARE(banc.connexion->etat(), banc.dernier);
    // Waiting for a device and the state Attendu go together, and so do an open link and the state
    // Connecte: the connection must not say one thing while its parts do another.
    QCOMPARE(banc.connexion->attente()->en_attente(), banc.dernier == EtatConnexion::Attendu);
    QCOMPARE(banc.liaison.est_connecte(), banc.dernier == EtatConnexion::Connecte);
    // Checked before the loop, which uses one index for both lists; it also catches a missing or
    // extra event.
    QCOMPARE(banc.evenements.size(), evenements.size());
    for (qsizetype i = 0; i < evenements.size(); ++i) {
        const QString attendu = developper(evenements.at(i), banc);
        // Not a plain QCOMPARE, because of the texts that end with a star. The message shows both
        // texts, as a failed QVERIFY2 would not print them by itself.
        QVERIFY2(correspond(banc.evenements.at(i), attendu),
                 qPrintable(banc.evenements.at(i) + QStringLiteral("\n  expected ") + attendu));
    }
    QVERIFY2(correspond(banc.infobulle, developper(infobulle, banc)), qPrintable(banc.infobulle));
    QStringList avis_attendus;
    for (const QString& un : std::as_const(avis))
        avis_attendus << developper(un, banc);
    QCOMPARE(banc.avis, avis_attendus);
    QStringList journal_attendu;
    for (const QString& enregistrement : std::as_const(journal))
        journal_attendu << developper(enregistrement, banc);
    // Has to stay last: the call destroys the connection that the checks above still use.
    QCOMPARE(banc.connexions_du_journal(), journal_attendu);
}

// Nothing here needs a widget, but the event loop of a core application is required by the waits.
QTEST_GUILESS_MAIN(TestConnexion)
#include "test_connexion.moc"
