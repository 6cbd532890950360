/*
 * Turns requests for the motor into short text commands, ends each with CR LF and hands it to the
 * serial link. Commands other than the KI setting are also echoed in the monitor, without the line
 * ending. The `start` flag is shared state: a start sequence sets it once its last pause is over,
 * a stop clears it, and speed or angle changes are dropped while it is not 1. Pauses run on the
 * calling thread, so a start sequence or an index returns only after them.
 */
#include "controleur.h"

#include "console.h"
#include "lignes_moniteur.h"
#include "serial_comm.h"
#include "sortie_lignes.h"

#include <QStringList>
#include <QTextEdit>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

QString texte_ki(double valeur)
{
    // NaN and infinities leave first, because their text has no 'e' for the split below to find.
    if (std::isnan(valeur))
        return QStringLiteral("nan");
    if (std::isinf(valeur))
        return valeur < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Shortest round trip in scientific form gives the digits and the exponent; lay them out after.
    char tampon[64];
    // Without a precision argument, to_chars writes the fewest digits that read back as the same
    // double: 0.000015 gives "1.5e-05", so digits "15" and exponent -5.
    const auto res = std::to_chars(tampon, tampon + sizeof tampon, valeur, std::chars_format::scientific);
    const std::string sci(tampon, res.ptr);
    const auto e = sci.find('e');
    std::string mantisse = sci.substr(0, e);
    const int exposant = std::atoi(sci.c_str() + e + 1);
    std::string signe;
    if (!mantisse.empty() && mantisse[0] == '-') {
        signe = "-";
        mantisse.erase(0, 1);
    }
    std::string chiffres;
    for (char c : mantisse) {
        if (c != '.')
            chiffres += c;
    }

    std::string texte;
    // Exponents -4 to 15 are written in plain decimals, so 0.0001 stays "0.0001" while 1e16
    // becomes "1e+16".
    if (exposant >= -4 && exposant < 16) {
        const int n = static_cast<int>(chiffres.size());
        if (exposant < 0) {
            texte = "0." + std::string(static_cast<std::size_t>(-exposant - 1), '0') + chiffres;
        } else if (exposant + 1 >= n) {
            // 1500 has digits "15" and exponent 3: two zeros are added, giving "1500.0".
            texte = chiffres + std::string(static_cast<std::size_t>(exposant + 1 - n), '0') + ".0";
        } else {
            texte = chiffres.substr(0, static_cast<std::size_t>(exposant + 1)) + "."
                    + chiffres.substr(static_cast<std::size_t>(exposant + 1));
        }
    } else {
        texte = chiffres.substr(0, 1);
        if (chiffres.size() > 1)
            texte += "." + chiffres.substr(1);
        const int absolu = std::abs(exposant);
        texte += exposant < 0 ? "e-" : "e+";
        // The exponent keeps at least two digits, as in "e-05".
        if (absolu < 10)
            texte += '0';
        texte += std::to_string(absolu);
    }
    return QString::fromLatin1(signe + texte);
}

ControleurMoteur::ControleurMoteur(SerialCommunication* serial)
    : serial(serial)
{
}

void ControleurMoteur::envoyer(const QString& commande)
{
    serial->envoyer_commande(commande + QStringLiteral("\r\n"));
}

void ControleurMoteur::echo(const QString& commande)
{
    // The cast yields null for a null pointer too, hence the second test before appending.
    if (auto* sortie = dynamic_cast<SortieLignes*>(text_donnees_serie))
        sortie->afficher_ligne(GenreLigne::Tx, commande);
    else if (text_donnees_serie)
        text_donnees_serie->append(lignes_moniteur::tx(commande));
}

void ControleurMoteur::demarrer(const QString& mode, int vitesse, int angle)
{
    QStringList sequence;
    if (mode == QStringLiteral("vitesse"))
        sequence = {QStringLiteral("$L1"), QStringLiteral("$C%1").arg(vitesse), QStringLiteral("$O1")};
    else if (mode == QStringLiteral("angle"))
        sequence = {QStringLiteral("$L1"), QStringLiteral("$C%1").arg(vitesse), QStringLiteral("$A%1").arg(angle),
                    QStringLiteral("$O1")};

    // The last command is followed by a pause as well: with the default sleep, "vitesse" blocks
    // for 300 ms and "angle" for 400 ms.
    for (const QString& commande : sequence) {
        envoyer(commande);
        pause(PAUSE_COMMANDE);
    }
    echo(sequence.join(QStringLiteral(" | ")));
    start = 1;
}

void ControleurMoteur::arreter()
{
    start = 0;
    envoyer(QStringLiteral("$O0"));
    echo(QStringLiteral("$O0"));
}

void ControleurMoteur::changer_rotation(bool sens)
{
    const QString commande = QStringLiteral("$S%1").arg(sens ? 1 : 0);
    envoyer(commande);
    echo(commande);
}

void ControleurMoteur::changer_KI(double KI)
{
    envoyer(QStringLiteral("KI:") + texte_ki(KI));
}

void ControleurMoteur::changer_vitesse(int vitesse)
{
    if (start != 1)
        return;
    const QString commande = QStringLiteral("$C%1").arg(vitesse);
    console::ecrire(QStringLiteral("Envoi commande vitesse: %1 (valeur: %2)").arg(commande).arg(vitesse));
    envoyer(commande);
    echo(commande);
}

void ControleurMoteur::changer_angle(int angle)
{
    if (start != 1)
        return;
    const QString commande = QStringLiteral("$A%1").arg(angle);
    console::ecrire(QStringLiteral("Envoi commande angle: %1 (valeur: %2)").arg(commande).arg(angle));
    envoyer(commande);
    echo(commande);
}

void ControleurMoteur::envoyer_index(int vitesse)
{
    // Only zero is replaced; a negative speed goes out as given.
    if (vitesse == 0)
        vitesse = 50;
    const QString commande = QStringLiteral("$C%1").arg(vitesse);
    envoyer(commande);
    echo(commande);
    echo(QStringLiteral("$I"));
    pause(PAUSE_COMMANDE);
    envoyer(QStringLiteral("$I"));
}
