/*
 * Formats two parameterised commands and hands them to a serial link it does not delete. While the
 * gate is closed, as it is from construction until demarrer_fonction runs, a command is dropped
 * without a word.
 */
#include "controleur_function.h"

#include "serial_comm.h"

#include <QString>

ControleurMoteurAdvance::ControleurMoteurAdvance(SerialCommunication* serial)
    : serial(serial)
{
}

void ControleurMoteurAdvance::demarrer_fonction()
{
    startfonction = 1;
}

void ControleurMoteurAdvance::stopper_fonction()
{
    startfonction = 0;
}

// The advanced commands end with LF alone, unlike the main ones.
void ControleurMoteurAdvance::fonction_angulaire_rapide(int angle)
{
    if (startfonction == 1)
        serial->envoyer_commande(QStringLiteral("anglefast:%1\n").arg(angle));
}

void ControleurMoteurAdvance::fonction_nb_tours(int tours)
{
    if (startfonction == 1)
        serial->envoyer_commande(QStringLiteral("nbtours:%1\n").arg(tours));
}
