#include "avis_bureau.h"
#include "diagnostic_port.h"
#include "fenetre_test.h"
#include "journal.h"
#include "lignes_moniteur.h"
#include "reconnexion.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString PLACEHOLDER = QStringLiteral("Select a port");

// Device nodes played by symbolic links to pseudo-terminals, in a directory of the test's own: a
// link removed is a device unplugged, a link made again is a device plugged in. The window lists
// the devices through source_ports, as it lists the system's.
class Prises
{
public:
    // `peripherique.nom` is the link's name in the directory; the device listed carries its path.
    // A node the system does not list (a converter's link, as socat makes) is known by its path alone.
    PeripheriqueSerie brancher(PeripheriqueSerie peripherique, const QString& cible, bool listee = true)
    {
        peripherique.nom = dossier_.filePath(peripherique.nom);
        if (!QFile::link(cible, peripherique.nom))
            qFatal("cannot make the link %s", qPrintable(peripherique.nom));
        if (listee)
            branches_.append(peripherique);
        return peripherique;
    }
    void debrancher(const QString& chemin)
    {
        QFile::remove(chemin);
        branches_.removeIf([&chemin](const PeripheriqueSerie& p) { return p.nom == chemin; });
    }
    // What the system says of a node changes, the node stays (udev fills its database late).
    void decrire(const PeripheriqueSerie& peripherique)
    {
        for (PeripheriqueSerie& p : branches_)
            if (p.nom == peripherique.nom)
                p = peripherique;
    }
    [[nodiscard]] QString chemin(const QString& nom) const { return dossier_.filePath(nom); }
    // How many times the devices have been listed.
    [[nodiscard]] int releves() const { return releves_; }
    [[nodiscard]] std::function<QList<PeripheriqueSerie>()> source()
    {
        return [this] {
            ++releves_;
            return branches_;
        };
    }

private:
    QTemporaryDir dossier_;
    QList<PeripheriqueSerie> branches_;
    int releves_ = 0;
};

PeripheriqueSerie usb(const QString& nom, const QString& numero, quint16 produit = 0x6001)
{
    return {nom, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), numero, 0x0403, produit};
}

// Boards that give no serial number, as the system lists them.
PeripheriqueSerie ch340(const QString& nom)
{
    return {nom, QStringLiteral("USB2.0-Serial"), QStringLiteral("1a86"), {}, 0x1a86, 0x7523};
}

PeripheriqueSerie cp2102(const QString& nom)
{
    return {nom, QStringLiteral("CP2102 USB to UART Bridge Controller"), QStringLiteral("Silicon Labs"), {}, 0x10c4,
            0xea60};
}

PeripheriqueSerie nu(const QString& nom)
{
    return {nom, {}, {}, {}, std::nullopt, std::nullopt};
}

// Picks the entry in row `index` of the open list, as an operator does.
void choisir_la_ligne(MonIHM& ihm, int index)
{
    QAbstractItemView* vue = ihm.combo_ports->view();
    QVERIFY(vue->isVisible());
    vue->setCurrentIndex(vue->model()->index(index, 0));
    QTest::keyClick(vue, Qt::Key_Return);
}

QStringList entrees(const MonIHM& ihm)
{
    QStringList textes;
    for (int i = 0; i < ihm.combo_ports->count(); ++i)
        textes << ihm.combo_ports->itemText(i);
    return textes;
}

// Picks the entry `texte` in the open list, as an operator does.
void choisir_dans_la_liste(MonIHM& ihm, const QString& texte)
{
    ihm.combo_ports->showPopup();
    const int index = ihm.combo_ports->findText(texte);
    QVERIFY2(index >= 0, qPrintable(texte));
    choisir_la_ligne(ihm, index);
}

QStringList lignes_commencant_par(const MonIHM& ihm, const QString& debut)
{
    QStringList trouvees;
    for (const QString& ligne : paragraphes(ihm)) {
        if (ligne.startsWith(debut))
            trouvees << ligne;
    }
    return trouvees;
}

// A window connected to `peripherique` on a fresh motor, with its devices from `prises`.
struct Banc
{
    Prises prises;
    std::unique_ptr<MoteurPty> moteur = std::make_unique<MoteurPty>();
    PeripheriqueSerie branche;
    MonIHM ihm;

    explicit Banc(const PeripheriqueSerie& peripherique)
    {
        branche = prises.brancher(peripherique, moteur->chemin());
        ihm.source_ports = prises.source();
        ihm.initialiser_ports_com();
        choisir_port(ihm, branche.nom);
    }

    // The cable goes: the node first, then the line.
    void arracher()
    {
        prises.debrancher(branche.nom);
        moteur->raccrocher();
    }

    // The device comes back as `peripherique`, on a fresh motor.
    void rebrancher(const PeripheriqueSerie& peripherique)
    {
        moteur = std::make_unique<MoteurPty>();
        branche = prises.brancher(peripherique, moteur->chemin());
    }
};

// The journal's lines, in every file of its folder, that contain `contenant`.
QStringList lignes_du_journal(const QString& contenant)
{
    QStringList trouvees;
    QDirIterator fichiers(Journal::dossier_par_defaut(), QDir::Files);
    while (fichiers.hasNext()) {
        QFile fichier(fichiers.next());
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        for (const QString& ligne : QString::fromUtf8(fichier.readAll()).split(u'\n'))
            if (ligne.contains(contenant))
                trouvees << ligne;
    }
    return trouvees;
}

// Counts the opens of a device node, whoever makes them, as the kernel reports them.
class Ouvertures
{
public:
    explicit Ouvertures(const QString& chemin)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0 || inotify_add_watch(fd_, QFile::encodeName(chemin).constData(), IN_OPEN) < 0)
            qFatal("cannot watch the opens of %s", qPrintable(chemin));
    }
    ~Ouvertures() { ::close(fd_); }
    Ouvertures(const Ouvertures&) = delete;
    Ouvertures& operator=(const Ouvertures&) = delete;

    [[nodiscard]] int nombre()
    {
        alignas(inotify_event) char tampon[4096];
        ssize_t lus = 0;
        while ((lus = ::read(fd_, tampon, sizeof tampon)) > 0) {
            for (const char* p = tampon; p < tampon + lus;
                 p += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(p)->len)
                ++nombre_;
        }
        return nombre_;
    }

private:
    int fd_;
    int nombre_ = 0;
};

// The accessibility layer's events about one object, as a screen reader's bridge receives them.
struct EvenementsAccessibles
{
    static inline QObject* objet = nullptr;
    static inline QList<std::pair<QAccessible::Event, QString>> recus; // with the object's name then
    static void noter(QAccessibleEvent* evenement)
    {
        if (evenement->object() != objet)
            return;
        QAccessibleInterface* interface = evenement->accessibleInterface();
        recus.append({evenement->type(), interface ? interface->text(QAccessible::Name) : QString()});
    }
};

} // namespace

// The desktop's notification service, played by the test on its own connection to the session
// bus: the window's calls go through the bus daemon as they would to a desktop's.
class ServeurNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Avis
    {
        QString application;
        uint remplace = 0;
        QString icone;
        QString titre;
        QString texte;
        QVariantMap indications;
    };
    QList<Avis> recus;

    ServeurNotifications()
        : connexion_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, NOM))
    {
    }
    ~ServeurNotifications() override
    {
        connexion_.unregisterService(QString::fromLatin1(AvisBureau::SERVICE));
        QDBusConnection::disconnectFromBus(NOM);
    }

    [[nodiscard]] bool ouvrir()
    {
        return connexion_.isConnected()
               && connexion_.registerObject(QString::fromLatin1(AvisBureau::CHEMIN), this,
                                            QDBusConnection::ExportAllSlots)
               && connexion_.registerService(QString::fromLatin1(AvisBureau::SERVICE));
    }

    // True once the server has answered a call that the window's connection sent after
    // everything it sent before: by then every notification it posted has been recorded.
    [[nodiscard]] static bool tout_recu()
    {
        QDBusPendingCall appel = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QString::fromLatin1(AvisBureau::SERVICE), QString::fromLatin1(AvisBureau::CHEMIN),
            QString::fromLatin1(AvisBureau::SERVICE), QStringLiteral("GetCapabilities")));
        QElapsedTimer montre;
        montre.start();
        while (!appel.isFinished() && montre.elapsed() < 10000)
            QTest::qWait(10);
        return appel.isFinished() && !appel.isError();
    }

public slots:
    uint Notify(const QString& application, uint remplace, const QString& icone, const QString& titre,
                const QString& texte, const QStringList& /*actions*/, const QVariantMap& indications,
                int /*duree*/)
    {
        recus.append({application, remplace, icone, titre, texte, indications});
        return remplace ? remplace : static_cast<uint>(recus.size()) + 100;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    static inline const QString NOM = QStringLiteral("serveur-notifications");
    QDBusConnection connexion_;
};

Q_DECLARE_METATYPE(PeripheriqueSerie)

class TestReconnexion : public QObject
{
    Q_OBJECT

private:
    static void verifier_soumis(const MonIHM& ihm, bool actifs)
    {
        for (QWidget* controle : std::initializer_list<QWidget*>{
                 ihm.bouton_start, ihm.bouton_stop, ihm.bouton_rotation, ihm.bouton_index, ihm.spin_vitesse,
                 ihm.radio_vitesse, ihm.radio_angle, ihm.bouton_envoyer, ihm.line_commande})
            QVERIFY2(controle->isEnabled() == actifs, qPrintable(controle->objectName()));
    }

private slots:
    void meme_peripherique_data();
    void meme_peripherique();
    void changements_proches_un_seul_regard();
    void sans_dossier_a_surveiller_regarde_chaque_seconde();
    void retour_data();
    void retour();
    void attente_data();
    void attente();
    void choix_pendant_attente_data();
    void choix_pendant_attente();
    void choix_avant_le_releve();
    void placeholder_choisi_avant_le_releve();
    void echec_dit_une_fois_par_raison();
    void meme_raison_a_chaque_attente();
    void adaptateur_echange_sous_le_meme_nom_data();
    void adaptateur_echange_sous_le_meme_nom();
    void dossier_agite();
    void liste_ouverte_pendant_la_reconnexion();
    void arret_apres_retour();
    void fermeture_termine_attente();
    void liste_rouverte_avant_le_releve();
    void champs_donnes_tard_data();
    void champs_donnes_tard();
    void meme_nom_choisi_apres_echange();
    void journal_apres_reconnexion();
    void jumeaux_data();
    void jumeaux();
    void port_connu_par_son_nom_seul();
    void pseudo_terminal_pas_attendu();
    // Under a private session bus (test_reconnexion_bureau): a notification server of the test's own.
    void avis_au_bureau();
    // With no bus at all, or a bus without a notification service.
    void sans_service_de_notification();
    // The real window under Xvfb with the accessibility bus (test_reconnexion_xvfb).
    void etat_annonce();

private:
    // A loss, a reconnection and a wait given up, each while the window is inactive (and a loss
    // and reconnection while it is active, between them); `apres` runs after each step with the
    // step's name and how many notifications it posts where a notification service runs.
    void pertes_et_retours(const std::function<void(const char*, int)>& apres);
};

void TestReconnexion::meme_peripherique_data()
{
    QTest::addColumn<PeripheriqueSerie>("perdu");
    QTest::addColumn<PeripheriqueSerie>("present");
    QTest::addColumn<bool>("meme");
    const PeripheriqueSerie ft = usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1"));
    const PeripheriqueSerie anonyme{QStringLiteral("ttyS0"), QStringLiteral("Motor bench"), {}, {}, std::nullopt,
                                    std::nullopt};
    auto avec = [](PeripheriqueSerie p, auto modifier) {
        modifier(p);
        return p;
    };
    QTest::newRow("same serial number under a new name")
        << ft << avec(ft, [](auto& p) { p.nom = QStringLiteral("ttyUSB1"); }) << true;
    QTest::newRow("serial number with spaces around it")
        << ft << avec(ft, [](auto& p) { p.numero_serie = QStringLiteral(" FT5XK2P1 "); }) << true;
    QTest::newRow("another serial number under the old name")
        << ft << avec(ft, [](auto& p) { p.numero_serie = QStringLiteral("FT5XK2P2"); }) << false;
    QTest::newRow("same serial number, another product")
        << ft << avec(ft, [](auto& p) { p.produit_usb = 0x6015; }) << false;
    QTest::newRow("same serial number, another maker")
        << ft << avec(ft, [](auto& p) { p.vendeur_usb = 0x10c4; }) << false;
    QTest::newRow("same serial number, ids no longer known")
        << ft << avec(ft, [](auto& p) { p.vendeur_usb.reset(); }) << false;
    QTest::newRow("the old name without a serial number now")
        << ft << avec(ft, [](auto& p) { p.numero_serie.clear(); }) << false;
    QTest::newRow("no serial number: the same name and description") << anonyme << anonyme << true;
    QTest::newRow("no serial number: another description under the name") << anonyme << avec(anonyme, [](auto& p) {
        p.description = QStringLiteral("something else");
    }) << false;
    QTest::newRow("no serial number: another name")
        << anonyme << avec(anonyme, [](auto& p) { p.nom = QStringLiteral("ttyS1"); }) << false;
    const PeripheriqueSerie ch = ch340(QStringLiteral("ttyUSB0"));
    QTest::newRow("no serial number: the same board under the name") << ch << ch << true;
    QTest::newRow("no serial number: the same board under a new name")
        << ch << ch340(QStringLiteral("ttyUSB1")) << false;
    QTest::newRow("no serial number: another maker's board under the name")
        << ch << cp2102(QStringLiteral("ttyUSB0")) << false;
    QTest::newRow("no serial number: an adapter with one under the name")
        << ch << usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")) << false;
    QTest::newRow("no serial number: same ids, another product string")
        << ch << avec(ch, [](auto& p) { p.description = QStringLiteral("USB Serial"); }) << false;
    QTest::newRow("no serial number: same ids, the product string no longer given")
        << ch << avec(ch, [](auto& p) { p.description.clear(); }) << false;
    QTest::newRow("no serial number: same ids, another manufacturer")
        << ch << avec(ch, [](auto& p) { p.fabricant = QStringLiteral("QinHeng"); }) << false;
    QTest::newRow("no serial number: the ids no longer given")
        << ch << avec(ch, [](auto& p) { p.produit_usb.reset(); }) << false;
    QTest::newRow("no serial number, only the product id known: the same one")
        << avec(nu(QStringLiteral("ttyUSB0")), [](auto& p) { p.produit_usb = 0x7523; }) << ch << true;
    QTest::newRow("no serial number, only the product id known: another one")
        << avec(nu(QStringLiteral("ttyUSB0")), [](auto& p) { p.produit_usb = 0xea60; }) << ch << false;
    QTest::newRow("nothing but the name known: any device under it")
        << nu(QStringLiteral("ttyUSB0")) << cp2102(QStringLiteral("ttyUSB0")) << true;
    QTest::newRow("nothing but the name known: not under another name")
        << nu(QStringLiteral("ttyUSB0")) << ch340(QStringLiteral("ttyUSB1")) << false;
    QTest::newRow("a blank serial number is none")
        << avec(anonyme, [](auto& p) { p.numero_serie = QStringLiteral("  "); })
        << avec(anonyme, [](auto& p) { p.numero_serie = QStringLiteral("A10K3"); }) << true;
}

void TestReconnexion::meme_peripherique()
{
    QFETCH(PeripheriqueSerie, perdu);
    QFETCH(PeripheriqueSerie, present);
    QFETCH(bool, meme);
    QCOMPARE(reconnexion::est_le_meme(perdu, present), meme);
    // Found among others, in any place of the list.
    const PeripheriqueSerie autre = usb(QStringLiteral("ttyACM3"), QStringLiteral("ZZZ"), 0x0042);
    const std::optional<PeripheriqueSerie> trouve = reconnexion::trouver(perdu, {autre, present, autre});
    QCOMPARE(trouve.has_value(), meme);
    if (meme)
        QCOMPARE(trouve->nom, present.nom);
}

void TestReconnexion::changements_proches_un_seul_regard()
{
    // Once the devices present at the loss are noted, nothing is listed until the directory
    // changes, and a burst of changes makes one look, no sooner than a second after the burst.
    Prises prises;
    QWidget fenetre;
    AttenteReconnexion attente(prises.source(), &fenetre);
    QSignalSpy retrouves(&attente, &AttenteReconnexion::retrouve);
    MoteurPty moteur;
    const PeripheriqueSerie perdu = usb(prises.chemin(QStringLiteral("ttyUSB0")), QStringLiteral("S1"));
    attente.attendre(perdu);
    QCOMPARE(prises.releves(), 1); // those present at the loss
    QTRY_COMPARE(prises.releves(), 2); // the look a second after the loss
    QVERIFY(!attente.regard_prevu());

    QElapsedTimer montre;
    montre.start();
    const PeripheriqueSerie autre = prises.brancher(usb(QStringLiteral("ttyUSB9"), QStringLiteral("S9")), moteur.chemin());
    prises.debrancher(autre.nom);
    prises.brancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("S1")), moteur.chemin());
    QTRY_COMPARE_WITH_TIMEOUT(retrouves.count(), 1, 10000);
    QVERIFY2(montre.elapsed() >= AttenteReconnexion::INTERVALLE_MS, qPrintable(QString::number(montre.elapsed())));
    QCOMPARE(prises.releves(), 3);
    QCOMPARE(retrouves.first().first().value<PeripheriqueSerie>().nom, prises.chemin(QStringLiteral("ttyUSB1")));
    // The window has not answered: no look is due until something changes again.
    QVERIFY(!attente.regard_prevu());

    // A failure asks for another look, a second later; each reason is news once.
    QVERIFY(attente.noter_echec(QStringLiteral("occupé")));
    QVERIFY(attente.regard_prevu());
    QVERIFY(!attente.noter_echec(QStringLiteral("occupé")));
    QVERIFY(attente.noter_echec(QStringLiteral("accès refusé")));
    QVERIFY(!attente.noter_echec(QStringLiteral("occupé")));
    QTRY_COMPARE_WITH_TIMEOUT(retrouves.count(), 2, 10000);
    // Another wait says its reasons again.
    attente.attendre(perdu);
    QVERIFY(attente.noter_echec(QStringLiteral("occupé")));

    attente.arreter();
    QVERIFY(!attente.en_attente());
    QVERIFY(!attente.regard_prevu());
    prises.brancher(usb(QStringLiteral("ttyUSB2"), QStringLiteral("S2")), moteur.chemin());
    QCoreApplication::processEvents();
    QVERIFY(!attente.regard_prevu()); // no longer watching
}

void TestReconnexion::sans_dossier_a_surveiller_regarde_chaque_seconde()
{
    Prises prises;
    QWidget fenetre;
    AttenteReconnexion attente(prises.source(), &fenetre);
    attente.attendre(usb(prises.chemin(QStringLiteral("absent/ttyUSB0")), QStringLiteral("S1")));
    QElapsedTimer montre;
    montre.start();
    QCOMPARE(prises.releves(), 1); // those present at the loss
    QTRY_COMPARE_WITH_TIMEOUT(prises.releves(), 1 + 3, 10000);
    QVERIFY2(montre.elapsed() >= 2 * AttenteReconnexion::INTERVALLE_MS, qPrintable(QString::number(montre.elapsed())));
}

// ---------------------------------------------------------------------------------------------
// Through the window

void TestReconnexion::retour_data()
{
    QTest::addColumn<PeripheriqueSerie>("avant");
    QTest::addColumn<PeripheriqueSerie>("apres");
    QTest::addColumn<bool>("reconnecte");
    QTest::addColumn<QString>("attendu"); // in the waiting tooltip
    QTest::addColumn<QString>("ligne");   // the monitor's line, with <port> for the port
    const PeripheriqueSerie nu = ::nu(QStringLiteral("ttyS4"));
    const PeripheriqueSerie ft = usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1"));
    const PeripheriqueSerie ft_renomme = usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1"));
    const QString ligne_ft = QStringLiteral("Reconnecté au port <port> (FT232R USB UART, n° FT5XK2P1).");
    QTest::newRow("nothing known but the name: the same name")
        << nu << nu << true << QStringLiteral("ttyS4") << QStringLiteral("Reconnecté au port <port>.");
    QTest::newRow("nothing known but the name: a board under that name")
        << nu << ch340(QStringLiteral("ttyS4")) << true << QStringLiteral("ttyS4")
        << QStringLiteral("Reconnecté au port <port> (USB2.0-Serial, USB 1a86:7523).");
    const PeripheriqueSerie ch = ch340(QStringLiteral("ttyUSB0"));
    const QString ids_ch = QStringLiteral("USB2.0-Serial, USB 1a86:7523");
    QTest::newRow("no serial number: the same ids under the name")
        << ch << ch << true << ids_ch << QStringLiteral("Reconnecté au port <port> (USB2.0-Serial, USB 1a86:7523).");
    QTest::newRow("no serial number: another maker's ids under the name")
        << ch << cp2102(QStringLiteral("ttyUSB0")) << false << ids_ch << QString();
    QTest::newRow("no serial number: an adapter with one under the name")
        << ch << usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")) << false << ids_ch << QString();
    QTest::newRow("same name, same serial number") << ft << ft << true << QStringLiteral("n° FT5XK2P1") << ligne_ft;
    QTest::newRow("new name, same serial number")
        << ft << ft_renomme << true << QStringLiteral("n° FT5XK2P1") << ligne_ft;
    QTest::newRow("another serial number under the old name")
        << ft << usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT9ZZZZZ")) << false << QStringLiteral("n° FT5XK2P1")
        << QString();
    QTest::newRow("nothing known but the name: a new name")
        << nu << ::nu(QStringLiteral("ttyS5")) << false << QStringLiteral("ttyS4") << QString();
}

void TestReconnexion::retour()
{
    QFETCH(PeripheriqueSerie, avant);
    QFETCH(PeripheriqueSerie, apres);
    QFETCH(bool, reconnecte);
    QFETCH(QString, attendu);
    QFETCH(QString, ligne);
    Banc banc(avant);
    MonIHM& ihm = banc.ihm;
    QVERIFY(ihm.serial_comm->est_connecte());

    banc.arracher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(ihm.attente_reconnexion->en_attente());
    const QString bulle = ihm.label_etat->toolTip();
    QVERIFY2(bulle.contains(QStringLiteral("Reconnexion automatique")) && bulle.contains(attendu), qPrintable(bulle));
    verifier_soumis(ihm, false);

    MoteurPty retour;
    const int releves = banc.prises.releves();
    const PeripheriqueSerie branche = banc.prises.brancher(apres, retour.chemin());
    const int lignes_avant = paragraphes(ihm).size();
    // What would open the port a second time: a change of the list's entry that leaves the list.
    QSignalSpy changements(ihm.combo_ports, &QComboBox::currentTextChanged);
    CaptureSortie sortie;
    if (!reconnecte) {
        // Looked at since it was plugged in, and left alone; the window still waits.
        QTRY_VERIFY_WITH_TIMEOUT(banc.prises.releves() > releves, 10000);
        QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
        QVERIFY(!ihm.serial_comm->est_connecte());
        QVERIFY(ihm.attente_reconnexion->en_attente());
        QCOMPARE(paragraphes(ihm).size(), lignes_avant);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + branche.nom, 10000);
    QVERIFY(ihm.serial_comm->est_connecte());
    QVERIFY(ihm.label_etat->styleSheet().contains(QStringLiteral("color: green")));
    QCOMPARE(ihm.label_etat->toolTip(), diagnostic_port::description_peripherique(branche));
    QCOMPARE(ihm.combo_ports->currentText(), branche.nom);
    QCOMPARE(changements.count(), 0);
    verifier_soumis(ihm, true);
    QVERIFY(!ihm.attente_reconnexion->en_attente());
    // One line in the monitor, one on the console, and nothing sent to the motor.
    const QString texte = QString(ligne).replace(QStringLiteral("<port>"), branche.nom);
    QCOMPARE(paragraphes(ihm).mid(lignes_avant), QStringList{texte});
    QVERIFY(sortie.lignes().contains(texte));
    QCOMPARE(retour.lire(), QByteArray());
    // The link is the new one: the motor is heard, and a command reaches it.
    retour.ecrire("encore là\r\n");
    QTRY_COMPARE(paragraphes(ihm).last(), QStringLiteral("RX: encore là"));
    ihm.line_commande->setText(QStringLiteral("$DS"));
    ihm.envoyer_commande_manuelle();
    QCOMPARE(retour.lire_jusqua("\n"), QByteArray("$DS\r\n"));
}

void TestReconnexion::attente_data()
{
    QTest::addColumn<bool>("delai_ecriture"); // else a hang-up
    QTest::addColumn<bool>("automatique");
    QTest::addColumn<bool>("attend");
    QTest::newRow("hang-up") << false << true << true;
    QTest::newRow("hang-up, automatic reconnection off") << false << false << false;
    QTest::newRow("write time-out: the motor is there but not listening") << true << true << false;
}

void TestReconnexion::attente()
{
    QFETCH(bool, delai_ecriture);
    QFETCH(bool, automatique);
    QFETCH(bool, attend);
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    ihm.reglages.reconnexion_automatique = automatique;
    if (delai_ecriture) {
        // The motor stops reading: a long command times out and the link closes itself.
        ihm.line_commande->setText(QString(64 * 1024, u'x'));
        ihm.envoyer_commande_manuelle();
    } else {
        banc.arracher();
    }
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QCOMPARE(ihm.attente_reconnexion->en_attente(), attend);
    const QStringList lignes = paragraphes(ihm);
    const QStringList pertes = lignes_commencant_par(ihm, QStringLiteral("Erreur: Port série non connecté"));
    QCOMPARE(pertes.size(), 1);
    const QString perte = pertes.first().mid(QStringLiteral("Erreur: ").size());
    // The wait is said once, in the line under the loss: what is awaited, and that a pick ends it.
    const QStringList attentes = lignes.filter(QStringLiteral("Reconnexion automatique"));
    if (!attend) {
        QCOMPARE(attentes, QStringList{});
        QCOMPARE(ihm.label_etat->toolTip(), perte);
        return;
    }
    QCOMPARE(attentes.size(), 1);
    QCOMPARE(lignes.indexOf(attentes.first()), lignes.indexOf(pertes.first()) + 1);
    const QString attente = attentes.first();
    for (const QString& mot : {QStringLiteral("attend le retour de ce périphérique (FT232R USB UART, n° FT5XK2P1)"),
                               QStringLiteral("sous n'importe quel nom de port"),
                               QStringLiteral("Choisir une entrée de la liste des ports arrête l'attente.")})
        QVERIFY2(attente.contains(mot), qPrintable(attente + QStringLiteral(" lacks ") + mot));
    QVERIFY(!attente.startsWith(QStringLiteral("Erreur")));
    QCOMPARE(ihm.label_etat->toolTip(), perte + u'\n' + attente);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
}

void TestReconnexion::choix_pendant_attente_data()
{
    QTest::addColumn<QString>("entree"); // a link's name in the test's directory, or the placeholder
    QTest::addColumn<bool>("connecte");
    QTest::newRow("the placeholder") << PLACEHOLDER << false;
    QTest::newRow("another motor's port") << QStringLiteral("ttyACM0") << true;
    QTest::newRow("a port that cannot be opened") << QStringLiteral("ttyACM1") << false;
}

void TestReconnexion::choix_pendant_attente()
{
    QFETCH(QString, entree);
    QFETCH(bool, connecte);
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    MoteurPty autre;
    banc.prises.brancher(usb(QStringLiteral("ttyACM0"), QStringLiteral("AUTRE")), autre.chemin());
    banc.prises.brancher(usb(QStringLiteral("ttyACM1"), QStringLiteral("PARTI")), banc.prises.chemin(QStringLiteral("nulle-part")));
    banc.arracher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());

    const QString choisie = entree == PLACEHOLDER ? entree : banc.prises.chemin(entree);
    choisir_dans_la_liste(ihm, choisie);
    QVERIFY(!ihm.attente_reconnexion->en_attente());
    QVERIFY(!ihm.attente_reconnexion->regard_prevu());
    QCOMPARE(ihm.serial_comm->est_connecte(), connecte);
    QVERIFY2(!ihm.label_etat->toolTip().contains(QStringLiteral("Reconnexion automatique")),
             qPrintable(ihm.label_etat->toolTip()));

    // The lost motor comes back: the operator's choice stands.
    MoteurPty retour;
    banc.prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")), retour.chemin());
    QCoreApplication::processEvents();
    QVERIFY(!ihm.attente_reconnexion->regard_prevu());
    QCOMPARE(ihm.label_etat->text(),
             connecte ? QStringLiteral("Connected to port ") + choisie : QStringLiteral("No connection"));
}

void TestReconnexion::placeholder_choisi_avant_le_releve()
{
    // The device goes, and the operator opens the list before the poll that notices it: the
    // refill no longer lists it, so the placeholder shows while the label still says connected.
    // Picking the placeholder then is the operator's disconnection: no wait may follow it, and
    // the device that comes back is not opened.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    banc.arracher();
    ihm.combo_ports->showPopup();
    QVERIFY(ihm.combo_ports->findText(banc.branche.nom) < 0);
    choisir_la_ligne(ihm, 0);
    QCOMPARE(ihm.combo_ports->currentText(), PLACEHOLDER);
    ihm.lire_serie();
    QVERIFY(!ihm.attente_reconnexion->en_attente());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(!ihm.serial_comm->est_connecte());

    banc.rebrancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    QCoreApplication::processEvents();
    QVERIFY(!ihm.attente_reconnexion->regard_prevu());
    QVERIFY(!ihm.serial_comm->est_connecte());
}

void TestReconnexion::choix_avant_le_releve()
{
    // The operator picks another port before the poll that notices the loss: the loss is shown,
    // and no wait is announced that the choice would end at once.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    MoteurPty autre;
    const PeripheriqueSerie acm0 = banc.prises.brancher(usb(QStringLiteral("ttyACM0"), QStringLiteral("AUTRE")), autre.chemin());
    ihm.timer->stop();
    banc.arracher();
    // A command meets the hang-up: the link closes itself, the window has not polled yet.
    ihm.line_commande->setText(QStringLiteral("$DS"));
    ihm.envoyer_commande_manuelle();
    QVERIFY(!ihm.serial_comm->est_connecte());
    QVERIFY(ihm.serial_comm->derniere_perte().has_value());
    QCOMPARE(ihm.serial_comm->derniere_perte()->cause, CausePerte::Disparu);
    choisir_dans_la_liste(ihm, acm0.nom);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + acm0.nom);
    QCOMPARE(ihm.combo_ports->currentText(), acm0.nom);
    QCOMPARE(lignes_commencant_par(ihm, QStringLiteral("Erreur: Port série non connecté")).size(), 1);
    QCOMPARE(paragraphes(ihm).filter(QStringLiteral("Reconnexion automatique")), QStringList{});
    QVERIFY(!ihm.attente_reconnexion->en_attente());
}

void TestReconnexion::echec_dit_une_fois_par_raison()
{
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    banc.arracher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    const QString echec = QStringLiteral("Erreur: Impossible d'ouvrir le port ");

    // Listed, but its node leads nowhere yet: one line, however many tries.
    PeripheriqueSerie revenu = banc.prises.brancher(usb(QStringLiteral("ttyUSB3"), QStringLiteral("FT5XK2P1")),
                                                    banc.prises.chemin(QStringLiteral("nulle-part")));
    int releves = banc.prises.releves();
    QTRY_VERIFY_WITH_TIMEOUT(banc.prises.releves() >= releves + 3, 15000);
    QStringList echecs = lignes_commencant_par(ihm, echec);
    QCOMPARE(echecs.size(), 1);
    QVERIFY2(echecs.first().contains(QStringLiteral("introuvable")), qPrintable(echecs.first()));
    QVERIFY(!echecs.first().contains(QStringLiteral("Reconnexion automatique")));
    QCOMPARE(ihm.label_etat->toolTip(),
             echecs.first().mid(QStringLiteral("Erreur: ").size()) + u'\n'
                 + reconnexion::texte_attente(ihm.attente_reconnexion->attendu()));

    // Now there, but another program holds it: one more line, for the new reason.
    MoteurPty retour;
    banc.prises.debrancher(revenu.nom);
    revenu = banc.prises.brancher(usb(QStringLiteral("ttyUSB3"), QStringLiteral("FT5XK2P1")), retour.chemin());
    auto detenteur = std::make_unique<QSerialPort>(revenu.nom);
    QVERIFY(detenteur->open(QIODevice::ReadWrite));
    releves = banc.prises.releves();
    QTRY_VERIFY_WITH_TIMEOUT(banc.prises.releves() >= releves + 3, 15000);
    echecs = lignes_commencant_par(ihm, echec);
    QCOMPARE(echecs.size(), 2);
    QVERIFY2(echecs.last().contains(QStringLiteral("occupé")), qPrintable(echecs.last()));
    QVERIFY(ihm.attente_reconnexion->en_attente());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));

    // Let go: taken at the next try, with no further line.
    detenteur.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + revenu.nom, 10000);
    QCOMPARE(lignes_commencant_par(ihm, echec).size(), 2);
}

void TestReconnexion::meme_raison_a_chaque_attente()
{
    // Each wait says its reasons: the second loss, refused for the same reason as the first, gets
    // its own red line.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    const QString echec = QStringLiteral("Erreur: Impossible d'ouvrir le port ");
    for (int attente = 1; attente <= 2; ++attente) {
        banc.arracher();
        QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
        banc.rebrancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
        auto detenteur = std::make_unique<QSerialPort>(banc.branche.nom);
        QVERIFY(detenteur->open(QIODevice::ReadWrite));
        QTRY_COMPARE_WITH_TIMEOUT(lignes_commencant_par(ihm, echec).size(), attente, 10000);
        QVERIFY2(lignes_commencant_par(ihm, echec).last().contains(QStringLiteral("occupé")),
                 qPrintable(lignes_commencant_par(ihm, echec).last()));
        detenteur.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.branche.nom, 10000);
    }
}

void TestReconnexion::adaptateur_echange_sous_le_meme_nom_data()
{
    QTest::addColumn<bool>("liste_ouverte"); // else picked by the keyboard on the closed list
    QTest::newRow("picked by the keyboard") << false;
    QTest::newRow("picked in a list opened before the swap") << true;
}

void TestReconnexion::adaptateur_echange_sous_le_meme_nom()
{
    // Adapter A was ttyUSB0 when the list was filled; B took its place under that name before
    // the operator picked it. The console talks to B: B is the device it names and waits for.
    QFETCH(bool, liste_ouverte);
    Prises prises;
    MoteurPty moteur_a;
    auto moteur_b = std::make_unique<MoteurPty>();
    MonIHM ihm;
    ihm.source_ports = prises.source();
    const PeripheriqueSerie a = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("AAAA")), moteur_a.chemin());
    if (liste_ouverte)
        ihm.combo_ports->showPopup();
    else
        ihm.initialiser_ports_com();
    QCOMPARE(entrees(ihm), (QStringList{PLACEHOLDER, a.nom}));

    prises.debrancher(a.nom);
    const PeripheriqueSerie b = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("BBBB")), moteur_b->chemin());
    if (liste_ouverte) {
        choisir_la_ligne(ihm, 1);
    } else {
        ihm.combo_ports->setFocus();
        QTest::keyClick(ihm.combo_ports, Qt::Key_Down);
    }
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + b.nom);
    QCOMPARE(ihm.label_etat->toolTip(), diagnostic_port::description_peripherique(b));
    // The journal's record of the connection names B as well.
    QVERIFY(ihm.journal);
    ihm.journal->vider();
    const QStringList connexions = lignes_du_journal(QStringLiteral("Connected to port ") + b.nom);
    QCOMPARE(connexions.size(), 1);
    QVERIFY2(connexions.first().contains(QStringLiteral("BBBB")) && !connexions.first().contains(QStringLiteral("AAAA")),
             qPrintable(connexions.first()));

    // B goes; A comes back under a new name: not the motor the console talked to.
    prises.debrancher(b.nom);
    moteur_b->raccrocher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    QVERIFY2(ihm.label_etat->toolTip().contains(QStringLiteral("n° BBBB")), qPrintable(ihm.label_etat->toolTip()));
    const int releves = prises.releves();
    prises.brancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("AAAA")), moteur_a.chemin());
    QTRY_VERIFY_WITH_TIMEOUT(prises.releves() > releves, 10000);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(!ihm.serial_comm->est_connecte());

    // B itself, under yet another name, is taken.
    MoteurPty retour;
    const PeripheriqueSerie b2 = prises.brancher(usb(QStringLiteral("ttyUSB2"), QStringLiteral("BBBB")), retour.chemin());
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + b2.nom, 10000);
    QCOMPARE(paragraphes(ihm).last(), QStringLiteral("Reconnecté au port %1 (FT232R USB UART, n° BBBB).").arg(b2.nom));
}

void TestReconnexion::dossier_agite()
{
    // A neighbour node appears and goes every 300 ms, in the lost device's directory, while the
    // device is back: the look is not pushed back by each change. Measured: reconnected about a
    // second after the return; the check allows for a busy machine, not for a look that waits
    // for the directory to calm down.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    banc.arracher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    QTRY_VERIFY_WITH_TIMEOUT(!ihm.attente_reconnexion->regard_prevu(), 10000); // the look after the loss

    MoteurPty voisin;
    const QString nom_voisin = QStringLiteral("ttyUSB9");
    bool voisin_branche = false;
    QTimer agitation;
    agitation.setTimerType(Qt::PreciseTimer);
    QObject::connect(&agitation, &QTimer::timeout, [&] {
        if (voisin_branche)
            banc.prises.debrancher(banc.prises.chemin(nom_voisin));
        else
            banc.prises.brancher(usb(nom_voisin, QStringLiteral("VOISIN")), voisin.chemin());
        voisin_branche = !voisin_branche;
    });
    QElapsedTimer montre;
    banc.rebrancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")));
    montre.start();
    agitation.start(300);
    const QString connecte = QStringLiteral("Connected to port ") + banc.branche.nom;
    QTRY_VERIFY_WITH_TIMEOUT(ihm.label_etat->text() == connecte, 6000);
    qInfo("reconnected %lld ms after the return, the directory changing every 300 ms", montre.elapsed());
    QVERIFY(agitation.isActive());
}

void TestReconnexion::liste_ouverte_pendant_la_reconnexion()
{
    // The operator has the list open when the device comes back: its rows stay where they are, so
    // the entry under the pointer is the one picked.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    MoteurPty autre;
    const PeripheriqueSerie acm0
        = banc.prises.brancher(usb(QStringLiteral("ttyACM0"), QStringLiteral("PREMIER")), autre.chemin());
    const PeripheriqueSerie acm1
        = banc.prises.brancher(usb(QStringLiteral("ttyACM1"), QStringLiteral("SECOND")), autre.chemin());
    banc.arracher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());

    ihm.combo_ports->showPopup();
    const QStringList ouvertes = entrees(ihm);
    QCOMPARE(ouvertes, (QStringList{PLACEHOLDER, acm0.nom, acm1.nom}));
    // A refill now would drop ttyACM0 and move ttyACM1 up.
    banc.prises.debrancher(acm0.nom);
    banc.rebrancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")));
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.branche.nom, 10000);
    QVERIFY(ihm.combo_ports->view()->isVisible());
    QCOMPARE(entrees(ihm), ouvertes + QStringList{banc.branche.nom});
    QCOMPARE(ihm.combo_ports->currentText(), banc.branche.nom);

    choisir_la_ligne(ihm, ouvertes.indexOf(acm1.nom));
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + acm1.nom);
    // Listed afresh at the next opening.
    ihm.combo_ports->showPopup();
    QCOMPARE(entrees(ihm), (QStringList{PLACEHOLDER, acm1.nom, banc.branche.nom}));
    ihm.combo_ports->hidePopup();
}

void TestReconnexion::arret_apres_retour()
{
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    ihm.spin_vitesse->setValue(120);
    QTest::mouseClick(ihm.bouton_start, Qt::LeftButton);
    QVERIFY(banc.moteur->lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    QVERIFY(ihm.bouton_stop->isVisible());

    banc.arracher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(!ihm.bouton_stop->isEnabled());

    MoteurPty retour;
    const PeripheriqueSerie branche
        = banc.prises.brancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")), retour.chemin());
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + branche.nom, 10000);
    // Still running, as after a successful choice: Stop shown and usable, Start hidden.
    QVERIFY(ihm.bouton_stop->isVisible());
    QVERIFY(ihm.bouton_stop->isEnabled());
    QVERIFY(ihm.bouton_start->isHidden());
    QCOMPARE(ihm.controleur->start, 1);
    QCOMPARE(retour.lire(), QByteArray()); // no replay of the start
    QTest::mouseClick(ihm.bouton_stop, Qt::LeftButton);
    QCOMPARE(retour.lire_jusqua("\n"), QByteArray("$O0\r\n"));
    QVERIFY(ihm.bouton_start->isVisible());
}

void TestReconnexion::fermeture_termine_attente()
{
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    banc.arracher();
    QTRY_VERIFY(banc.ihm.attente_reconnexion->en_attente());
    banc.ihm.close();
    QVERIFY(!banc.ihm.attente_reconnexion->en_attente());
    QVERIFY(!banc.ihm.attente_reconnexion->regard_prevu());
}

void TestReconnexion::liste_rouverte_avant_le_releve()
{
    // The operator opens the list between the unplug and the poll that notices it: the list no
    // longer holds the device, which is still recognised by its serial number under a new name.
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    banc.arracher();
    ihm.combo_ports->showPopup();
    ihm.combo_ports->hidePopup();
    QCOMPARE(ihm.combo_ports->count(), 1);
    ihm.timer->start();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    MoteurPty retour;
    const PeripheriqueSerie branche
        = banc.prises.brancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")), retour.chemin());
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + branche.nom, 10000);
}

void TestReconnexion::champs_donnes_tard_data()
{
    QTest::addColumn<PeripheriqueSerie>("perdu");
    QTest::newRow("board without a serial number") << ch340(QStringLiteral("ttyUSB0"));
    QTest::newRow("adapter with a serial number") << usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1"));
}

void TestReconnexion::champs_donnes_tard()
{
    // The lost device comes back under its name; the system's first listing of it lacks what it
    // gives a moment later (udev's database), with no further change in the node's directory.
    QFETCH(PeripheriqueSerie, perdu);
    Prises prises;
    auto moteur = std::make_unique<MoteurPty>();
    MonIHM ihm;
    ihm.source_ports = prises.source();
    const PeripheriqueSerie branche = prises.brancher(perdu, moteur->chemin());
    ihm.initialiser_ports_com();
    choisir_port(ihm, branche.nom);
    QVERIFY(ihm.serial_comm->est_connecte());
    prises.debrancher(branche.nom);
    moteur->raccrocher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    QTRY_VERIFY_WITH_TIMEOUT(!ihm.attente_reconnexion->regard_prevu(), 10000);

    MoteurPty retour;
    const int releves = prises.releves();
    prises.brancher(nu(QStringLiteral("ttyUSB0")), retour.chemin());
    QTRY_VERIFY_WITH_TIMEOUT(prises.releves() > releves, 10000); // looked: not yet recognisable
    prises.decrire(branche);                                      // now it is
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + branche.nom, 5000);
}

void TestReconnexion::meme_nom_choisi_apres_echange()
{
    // Connected to A on ttyUSB0, the operator disconnects; B takes ttyUSB0; the operator picks
    // ttyUSB0 again: the console talks to B, names B and, when B goes, waits for B.
    Prises prises;
    auto moteur_a = std::make_unique<MoteurPty>();
    MoteurPty moteur_b;
    MonIHM ihm;
    ihm.source_ports = prises.source();
    const PeripheriqueSerie a = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("AAAA")), moteur_a->chemin());
    ihm.initialiser_ports_com();
    choisir_port(ihm, a.nom);
    QCOMPARE(ihm.label_etat->toolTip(), diagnostic_port::description_peripherique(a));
    choisir_port(ihm, QStringLiteral("Select a port"));
    QVERIFY(!ihm.serial_comm->est_connecte());
    prises.debrancher(a.nom);
    const PeripheriqueSerie b = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("BBBB")), moteur_b.chemin());
    choisir_port(ihm, b.nom);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + b.nom);
    QCOMPARE(ihm.label_etat->toolTip(), diagnostic_port::description_peripherique(b));
}

void TestReconnexion::journal_apres_reconnexion()
{
    // The journal's connection line after a reconnection names the device reopened.
    Prises prises;
    QString nouveau;
    {
        auto moteur = std::make_unique<MoteurPty>();
        MonIHM ihm;
        ihm.source_ports = prises.source();
        const PeripheriqueSerie branche
            = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")), moteur->chemin());
        ihm.initialiser_ports_com();
        choisir_port(ihm, branche.nom);
        prises.debrancher(branche.nom);
        moteur->raccrocher();
        QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
        MoteurPty retour;
        nouveau = prises.brancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")), retour.chemin()).nom;
        QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + nouveau, 10000);
    }
    const QStringList lignes = lignes_du_journal(QStringLiteral("Connected to port ") + nouveau);
    QCOMPARE(lignes.size(), 1);
    QVERIFY2(lignes.first().contains(QStringLiteral("FT5XK2P1")), qPrintable(lignes.first()));
}

void TestReconnexion::jumeaux_data()
{
    QTest::addColumn<PeripheriqueSerie>("perdu");
    QTest::addColumn<PeripheriqueSerie>("jumeau");   // present all along; no name: none
    QTest::addColumn<bool>("jumeau_tenu");           // held by another program
    QTest::addColumn<bool>("jumeau_part");           // unplugged during the wait
    QTest::addColumn<QList<PeripheriqueSerie>>("retours"); // plugged in together after that
    QTest::addColumn<int>("reouvert");               // which of them is reopened; -1: none, the wait gives up
    // FT232 clones that all say the same serial number.
    auto ft = [](const char* nom) { return usb(QString::fromLatin1(nom), QStringLiteral("A50285BI")); };
    const PeripheriqueSerie aucun;
    QTest::newRow("twin idle all along, the lost adapter back under its name")
        << ft("ttyUSB0") << ft("ttyUSB1") << false << false << QList{ft("ttyUSB0")} << 0;
    QTest::newRow("twin idle all along, the lost adapter back under a new name")
        << ft("ttyUSB0") << ft("ttyUSB1") << false << false << QList{ft("ttyUSB2")} << 0;
    QTest::newRow("twin held elsewhere, the lost adapter back under a new name")
        << ft("ttyUSB0") << ft("ttyUSB1") << true << false << QList{ft("ttyUSB2")} << 0;
    QTest::newRow("two candidates at once")
        << ft("ttyUSB0") << aucun << false << false << QList{ft("ttyUSB1"), ft("ttyUSB2")} << -1;
    QTest::newRow("twin gone during the wait, one adapter back: either of them")
        << ft("ttyUSB0") << ft("ttyUSB1") << false << true << QList{ft("ttyUSB2")} << -1;
    const PeripheriqueSerie ch0 = ch340(QStringLiteral("ttyUSB0"));
    QTest::newRow("no serial number: a board of the kind idle all along, the lost one back under its name")
        << ch0 << ch340(QStringLiteral("ttyUSB1")) << false << false << QList{ch0} << 0;
    QTest::newRow("no serial number: a board of the kind gone during the wait, one back under the name")
        << ch0 << ch340(QStringLiteral("ttyUSB1")) << false << true << QList{ch0} << -1;
}

void TestReconnexion::jumeaux()
{
    // A device that was present at the loss is never opened; the lost one is reopened when it is
    // the only candidate; when the console cannot tell, it opens nothing and says why.
    QFETCH(PeripheriqueSerie, perdu);
    QFETCH(PeripheriqueSerie, jumeau);
    QFETCH(bool, jumeau_tenu);
    QFETCH(bool, jumeau_part);
    QFETCH(QList<PeripheriqueSerie>, retours);
    QFETCH(int, reouvert);
    Banc banc(perdu);
    MonIHM& ihm = banc.ihm;
    MoteurPty moteur_jumeau;
    std::unique_ptr<QSerialPort> detenteur;
    std::optional<Ouvertures> ouvertures_jumeau;
    QString nom_jumeau;
    if (!jumeau.nom.isEmpty()) {
        nom_jumeau = banc.prises.brancher(jumeau, moteur_jumeau.chemin()).nom;
        if (jumeau_tenu) {
            detenteur = std::make_unique<QSerialPort>(nom_jumeau);
            QVERIFY(detenteur->open(QIODevice::ReadWrite));
        }
        ouvertures_jumeau.emplace(moteur_jumeau.chemin());
    }

    banc.arracher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    // The look a second after the loss sees the twin and leaves it alone.
    int releves = banc.prises.releves();
    QTRY_VERIFY_WITH_TIMEOUT(banc.prises.releves() > releves, 10000);
    QVERIFY(!ihm.serial_comm->est_connecte());
    QVERIFY(ihm.attente_reconnexion->en_attente());
    if (jumeau_part) {
        detenteur.reset();
        banc.prises.debrancher(nom_jumeau);
    }

    std::vector<std::unique_ptr<MoteurPty>> moteurs;
    std::vector<std::unique_ptr<Ouvertures>> ouvertures;
    QStringList noms;
    for (const PeripheriqueSerie& retour : std::as_const(retours)) {
        moteurs.push_back(std::make_unique<MoteurPty>());
        ouvertures.push_back(std::make_unique<Ouvertures>(moteurs.back()->chemin()));
        noms << banc.prises.brancher(retour, moteurs.back()->chemin()).nom;
    }
    if (reouvert >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + noms.at(reouvert), 10000);
        QVERIFY(ouvertures.at(reouvert)->nombre() > 0); // what the count of the twin's opens rests on
        moteurs.at(reouvert)->ecrire("me revoici\r\n");
        QTRY_COMPARE(paragraphes(ihm).last(), QStringLiteral("RX: me revoici"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!ihm.attente_reconnexion->en_attente(), 10000);
        QVERIFY(!ihm.serial_comm->est_connecte());
        QVERIFY(!ihm.attente_reconnexion->regard_prevu());
        const QStringList abandons = lignes_commencant_par(ihm, QStringLiteral("Erreur: Reconnexion automatique abandonnée : "));
        QCOMPARE(abandons.size(), 1);
        const QString abandon = abandons.first();
        for (const QString& nom : std::as_const(noms))
            QVERIFY2(abandon.contains(nom), qPrintable(abandon));
        QVERIFY2(abandon.contains(reconnexion::designation(perdu)) && abandon.endsWith(QStringLiteral("liste des ports.")),
                 qPrintable(abandon));
        if (jumeau_part)
            QVERIFY2(abandon.contains(nom_jumeau), qPrintable(abandon));
        QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
        QCOMPARE(ihm.label_etat->toolTip(), abandon.mid(QStringLiteral("Erreur: ").size()));
        for (auto& ouverture : ouvertures)
            QCOMPARE(ouverture->nombre(), 0);
        // The operator picks: the port picked opens.
        choisir_dans_la_liste(ihm, noms.first());
        QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + noms.first());
    }
    if (ouvertures_jumeau)
        QCOMPARE(ouvertures_jumeau->nombre(), 0);
    for (const QString& debut : {QStringLiteral("Reconnecté au port "), QStringLiteral("Erreur: Impossible d'ouvrir le port ")}) {
        const QStringList lignes = lignes_commencant_par(ihm, debut);
        QCOMPARE(lignes.size(), debut.startsWith(QStringLiteral("Reconnecté")) && reouvert >= 0 ? 1 : 0);
    }
}

void TestReconnexion::port_connu_par_son_nom_seul()
{
    // A port the system does not list (a converter's node, as socat links it): its entry stays
    // while it is connected, and the wait looks for the node itself.
    Prises prises;
    MoteurPty autre;
    auto moteur = std::make_unique<MoteurPty>();
    MonIHM ihm;
    ihm.source_ports = prises.source();
    const PeripheriqueSerie listee = prises.brancher(usb(QStringLiteral("ttyUSB0"), QStringLiteral("AUTRE")), autre.chemin());
    const QString nom = prises.brancher(nu(QStringLiteral("ttyV0")), moteur->chemin(), false).nom;
    ihm.initialiser_ports_com();
    QCOMPARE(entrees(ihm), (QStringList{PLACEHOLDER, listee.nom}));
    choisir_port(ihm, nom);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + nom);

    ihm.combo_ports->showPopup(); // refilled as it opens
    QCOMPARE(entrees(ihm), (QStringList{PLACEHOLDER, listee.nom, nom}));
    QCOMPARE(ihm.combo_ports->currentText(), nom);
    ihm.combo_ports->hidePopup();
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + nom);
    QVERIFY(ihm.serial_comm->est_connecte());

    prises.debrancher(nom);
    moteur->raccrocher();
    QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    const QString promesse = QStringLiteral("attend le retour du port %1 et le rouvrira aussitôt").arg(nom);
    QVERIFY2(paragraphes(ihm).last().contains(promesse), qPrintable(paragraphes(ihm).last()));

    moteur = std::make_unique<MoteurPty>();
    prises.brancher(nu(QStringLiteral("ttyV0")), moteur->chemin(), false);
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + nom, 10000);
    QCOMPARE(paragraphes(ihm).last(), QStringLiteral("Reconnecté au port %1.").arg(nom));
    QCOMPARE(ihm.combo_ports->currentText(), nom);
    moteur->ecrire("de retour\r\n");
    QTRY_COMPARE(paragraphes(ihm).last(), QStringLiteral("RX: de retour"));
}

void TestReconnexion::pseudo_terminal_pas_attendu()
{
    // A pseudo-terminal's number goes to the next one opened, by any program: the console does
    // not wait for it, and says so under the loss.
    FenetreConnectee banc;
    const QString nom = banc.moteur.chemin();
    banc.moteur.raccrocher();
    QTRY_COMPARE(banc.ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(!banc.ihm.attente_reconnexion->en_attente());
    QVERIFY(!banc.ihm.attente_reconnexion->regard_prevu());
    const QStringList lignes = paragraphes(banc.ihm);
    QCOMPARE(lignes.last(), reconnexion::texte_attente(nu(nom)));
    QVERIFY2(lignes.last().contains(QStringLiteral("aucune pour le pseudo-terminal ") + nom), qPrintable(lignes.last()));
    QCOMPARE(banc.ihm.label_etat->toolTip(),
             lignes.at(lignes.size() - 2).mid(QStringLiteral("Erreur: ").size()) + u'\n' + lignes.last());
}

void TestReconnexion::pertes_et_retours(const std::function<void(const char*, int)>& apres)
{
    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    QWidget devant; // the window the operator looks at instead
    devant.resize(200, 100);
    auto rendre_active = [&](bool active) {
        if (active)
            ihm.activateWindow();
        else {
            devant.show();
            devant.activateWindow();
        }
        QTRY_COMPARE(ihm.isActiveWindow(), active);
    };
    auto rebrancher = [&](const char* nom) {
        banc.rebrancher(usb(QString::fromLatin1(nom), QStringLiteral("FT5XK2P1")));
        QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.branche.nom, 10000);
    };
    auto perdre = [&] {
        banc.arracher();
        QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
    };

    rendre_active(false);
    perdre();
    apres("loss, inactive", 1);
    if (QTest::currentTestFailed())
        return;
    rebrancher("ttyUSB1");
    apres("reconnection, inactive", 1);
    if (QTest::currentTestFailed())
        return;
    rendre_active(true);
    perdre();
    rebrancher("ttyUSB2");
    apres("loss and reconnection, active", 0);
    if (QTest::currentTestFailed())
        return;
    rendre_active(false);
    perdre();
    // Two adapters with its serial number at once: the wait gives up.
    MoteurPty un;
    MoteurPty deux;
    banc.prises.brancher(usb(QStringLiteral("ttyUSB3"), QStringLiteral("FT5XK2P1")), un.chemin());
    banc.prises.brancher(usb(QStringLiteral("ttyUSB4"), QStringLiteral("FT5XK2P1")), deux.chemin());
    QTRY_VERIFY_WITH_TIMEOUT(!ihm.attente_reconnexion->en_attente(), 10000);
    QCOMPARE(lignes_commencant_par(ihm, QStringLiteral("Erreur: Reconnexion automatique abandonnée")).size(), 1);
    apres("loss and wait given up, inactive", 2);
    // Everything else as always: the monitor's lines, the label, the list.
    QCOMPARE(lignes_commencant_par(ihm, QStringLiteral("Erreur: Port série non connecté")).size(), 3);
    QCOMPARE(lignes_commencant_par(ihm, QStringLiteral("Reconnecté au port ")).size(), 2);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
}

void TestReconnexion::avis_au_bureau()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: test_reconnexion_bureau runs this under a bus of its own");
    ServeurNotifications serveur;
    QVERIFY(serveur.ouvrir());
    const QString port0 = QStringLiteral("ttyUSB0");
    int attendus = 0;
    pertes_et_retours([&](const char* etape, int avis) {
        attendus += avis;
        QTRY_COMPARE_WITH_TIMEOUT(serveur.recus.size(), attendus, 10000);
        QVERIFY(ServeurNotifications::tout_recu());
        QVERIFY2(serveur.recus.size() == attendus, etape);
    });
    QCOMPARE(serveur.recus.size(), 4);
    const QStringList titres{serveur.recus.at(0).titre, serveur.recus.at(1).titre, serveur.recus.at(2).titre,
                             serveur.recus.at(3).titre};
    QVERIFY2(titres.at(0).startsWith(QStringLiteral("Liaison perdue : port ")) && titres.at(0).endsWith(port0),
             qPrintable(titres.at(0)));
    QVERIFY2(titres.at(1).startsWith(QStringLiteral("Reconnecté au port ")) && titres.at(1).endsWith(QStringLiteral("ttyUSB1")),
             qPrintable(titres.at(1)));
    QVERIFY2(titres.at(2).startsWith(QStringLiteral("Liaison perdue : port ")) && titres.at(2).endsWith(QStringLiteral("ttyUSB2")),
             qPrintable(titres.at(2)));
    QVERIFY2(titres.at(3).startsWith(QStringLiteral("Reconnexion abandonnée : port ")) && titres.at(3).endsWith(QStringLiteral("ttyUSB2")),
             qPrintable(titres.at(3)));
    // The monitor's words, the program's name and icon, the desktop entry; a loss is urgent.
    const ServeurNotifications::Avis& perte = serveur.recus.at(0);
    QVERIFY2(perte.texte.startsWith(QStringLiteral("Port série non connecté — port ")) && perte.texte.contains(port0),
             qPrintable(perte.texte));
    QVERIFY2(serveur.recus.at(1).texte.startsWith(QStringLiteral("Reconnecté au port "))
                 && serveur.recus.at(1).texte.contains(QStringLiteral("n° FT5XK2P1")),
             qPrintable(serveur.recus.at(1).texte));
    QVERIFY2(serveur.recus.at(3).texte.startsWith(QStringLiteral("Reconnexion automatique abandonnée")),
             qPrintable(serveur.recus.at(3).texte));
    for (const ServeurNotifications::Avis& avis : std::as_const(serveur.recus)) {
        QCOMPARE(avis.application, QStringLiteral("PXR30 HMI"));
        QCOMPARE(avis.icone, QStringLiteral("pxr30-hmi"));
        QCOMPARE(avis.indications.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.quorvane.pxr30hmi"));
    }
    QCOMPARE(perte.indications.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(serveur.recus.at(1).indications.value(QStringLiteral("urgency")).toInt(), 1);
    // Each takes the place of the one before: the reconnection replaces the loss on screen.
    QCOMPARE(perte.remplace, 0u);
    QCOMPARE(serveur.recus.at(1).remplace, 101u);
}

void TestReconnexion::sans_service_de_notification()
{
    // No bus, or a bus where no notification service runs: the console behaves as it always did.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        QVERIFY(!bus.interface()->isServiceRegistered(QString::fromLatin1(AvisBureau::SERVICE)));
    pertes_et_retours([](const char*, int) {});
}

void TestReconnexion::etat_annonce()
{
    // What a screen reader is told of the status label: its text is its name, and each change
    // of it is an event of the accessibility layer; the reason of a loss is its description.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs the real window and the accessibility bus: test_reconnexion_xvfb runs it");
    // Started by the session bus on demand, as a desktop does; Qt's bridge then connects to it.
    const QDBusMessage adresse = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    QVERIFY2(adresse.type() == QDBusMessage::ReplyMessage, qPrintable(adresse.errorMessage()));
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);

    Banc banc(usb(QStringLiteral("ttyUSB0"), QStringLiteral("FT5XK2P1")));
    MonIHM& ihm = banc.ihm;
    QAccessibleInterface* etat = QAccessible::queryAccessibleInterface(ihm.label_etat);
    QVERIFY(etat);
    QCOMPARE(etat->role(), QAccessible::StaticText);
    QCOMPARE(etat->text(QAccessible::Name), QStringLiteral("Connected to port ") + banc.branche.nom);
    EvenementsAccessibles::objet = ihm.label_etat;
    EvenementsAccessibles::recus.clear();
    QAccessible::installUpdateHandler(&EvenementsAccessibles::noter);
    const auto fin = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        EvenementsAccessibles::objet = nullptr;
    });
    const auto changement_vers = [](const QString& texte) { return std::pair{QAccessible::NameChanged, texte}; };

    banc.arracher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(EvenementsAccessibles::recus.contains(changement_vers(QStringLiteral("No connection"))));
    QCOMPARE(etat->text(QAccessible::Description), ihm.label_etat->toolTip());
    QVERIFY2(etat->text(QAccessible::Description).startsWith(QStringLiteral("Port série non connecté")),
             qPrintable(etat->text(QAccessible::Description)));

    banc.rebrancher(usb(QStringLiteral("ttyUSB1"), QStringLiteral("FT5XK2P1")));
    const QString connecte = QStringLiteral("Connected to port ") + banc.branche.nom;
    QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), connecte, 10000);
    QVERIFY(EvenementsAccessibles::recus.contains(changement_vers(connecte)));
}

QTEST_MAIN(TestReconnexion)
#include "test_reconnexion.moc"
