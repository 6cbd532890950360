#pragma once

class SerialCommunication;

// The two advanced commands, let through only while the gate `startfonction` is open.
class ControleurMoteurAdvance
{
public:
    explicit ControleurMoteurAdvance(SerialCommunication* serial);

    SerialCommunication* serial;
    int startfonction = 0;

    void demarrer_fonction();
    void stopper_fonction();
    void fonction_angulaire_rapide(int angle);
    void fonction_nb_tours(int tours);
};
