/*
 * Checks how a failed open or a lost serial port is turned into a reason and an explanation in
 * French. Each data row pairs a Qt error code and its description with the expected reason and the
 * words the explanation must hold. The same pair goes to the classifier and to the text builder,
 * so a row fails if either one disagrees. Losses of an open port are checked apart, without a
 * table.
 */
#include "diagnostic_port.h"
#include "serial_comm.h"

#include <QTest>

#include <cerrno>

using Raison = diagnostic_port::RaisonOuverture;
// A QTest column stores its values by meta-type, so the enum is declared there for addColumn and
// QFETCH to carry it.
Q_DECLARE_METATYPE(Raison)

class TestDiagnostic : public QObject
{
    Q_OBJECT

private slots:
    void echec_ouverture_data();
    void echec_ouverture();
    void perte();
};

void TestDiagnostic::echec_ouverture_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("erreur");
    QTest::addColumn<QString>("description");
    QTest::addColumn<Raison>("raison");
    QTest::addColumn<QStringList>("mots");
    const QStringList acces{"accès refusé", "dialout", "sudo adduser $USER dialout", "reconnecter"};
    const QStringList occupe{"occupé", "autre programme"};
    const QStringList introuvable{"introuvable", "débranché"};
    // PermissionError alone does not settle the reason: EACCES and EPERM mean access, while EBUSY
    // and the lock text mean another holder, so the description decides. Texts made with
    // qt_error_string follow the platform's own wording.
    QTest::newRow("not in dialout") << QSerialPort::PermissionError << qt_error_string(EACCES) << Raison::Acces << acces;
    QTest::newRow("operation not permitted") << QSerialPort::PermissionError << qt_error_string(EPERM) << Raison::Acces
                                             << acces;
    QTest::newRow("Qt's lock file") << QSerialPort::PermissionError
                                    << QStringLiteral("Permission error while locking the device") << Raison::Occupe
                                    << occupe;
    QTest::newRow("EBUSY") << QSerialPort::PermissionError << qt_error_string(EBUSY) << Raison::Occupe << occupe;
    QTest::newRow("port object already open") << QSerialPort::OpenError
                                              << QStringLiteral("The device is already open") << Raison::Occupe
                                              << occupe;
    QTest::newRow("no such device path") << QSerialPort::DeviceNotFoundError << qt_error_string(ENOENT)
                                         << Raison::Introuvable << introuvable;
    QTest::newRow("adapter gone before the open") << QSerialPort::ResourceError << qt_error_string(ENXIO)
                                                  << Raison::Introuvable << introuvable;
    // For the reason Autre the expected word is the description itself, which must survive into
    // the explanation.
    QTest::newRow("not a serial port") << QSerialPort::UnsupportedOperationError << qt_error_string(ENOTTY)
                                       << Raison::Autre << QStringList{qt_error_string(ENOTTY)};
    QTest::newRow("anything else keeps the platform's text")
        << QSerialPort::UnknownError << QStringLiteral("Strange failure") << Raison::Autre
        << QStringList{"Strange failure"};
}

void TestDiagnostic::echec_ouverture()
{
    QFETCH(QSerialPort::SerialPortError, erreur);
    QFETCH(QString, description);
    QFETCH(Raison, raison);
    QFETCH(QStringList, mots);
    QCOMPARE(diagnostic_port::classer_echec_ouverture(erreur, description), raison);
    const QString texte = diagnostic_port::raison_echec_ouverture(erreur, description);
    // as_const keeps the loop from detaching the list. The first missing word ends the row and
    // prints the whole text.
    for (const QString& mot : std::as_const(mots))
        QVERIFY2(texte.contains(mot), qPrintable(texte + QStringLiteral(" lacks ") + mot));
}

void TestDiagnostic::perte()
{
    const QString disparu = diagnostic_port::raison_perte(CausePerte::Disparu);
    QVERIFY2(disparu.contains(QStringLiteral("débranché")), qPrintable(disparu));
    QVERIFY(diagnostic_port::raison_perte(CausePerte::DelaiEcriture).contains(QStringLiteral("ne prend plus")));
}

QTEST_GUILESS_MAIN(TestDiagnostic)
#include "test_diagnostic.moc"
