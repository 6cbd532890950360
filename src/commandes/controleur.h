#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <thread>

class QTextEdit;
class SerialCommunication;

// Pause after each command of a start sequence, and between "$C" and "$I" of an index.
inline constexpr std::chrono::milliseconds PAUSE_COMMANDE{100};

// Shortest decimal text that reads back as the same double, in the motor's KI notation
// (5 -> "5.0", 0.000015 -> "1.5e-05").
[[nodiscard]] QString texte_ki(double valeur);

// Builds the motor's main commands and hands them to the link; echoes them in the monitor.
class ControleurMoteur
{
public:
    explicit ControleurMoteur(SerialCommunication* serial);

    SerialCommunication* serial;
    int start = 0;
    QTextEdit* text_donnees_serie = nullptr; // set by the window once the monitor exists; none, no echo
    // The pacing's blocking sleep; a test may wrap it to see where the pauses fall among the writes.
    std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds duree) {
        std::this_thread::sleep_for(duree);
    };

    void demarrer(const QString& mode, int vitesse, int angle);
    void arreter();
    void changer_rotation(bool sens);
    void changer_KI(double KI);
    void changer_vitesse(int vitesse);
    void changer_angle(int angle);
    void envoyer_index(int vitesse);

private:
    void envoyer(const QString& commande);
    void echo(const QString& commande);
};
