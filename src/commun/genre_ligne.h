#pragma once

// The kinds of line the monitor shows and the journal keeps.
enum class GenreLigne {
    Rx,     // a line the motor sent
    Tx,     // a command that went out
    Erreur, // a failure, in red
    Info,   // what the console itself says (a reconnection)
};
