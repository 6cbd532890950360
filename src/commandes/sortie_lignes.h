#pragma once

#include "genre_ligne.h"

class QString;

// Where the operator's words show a line they make. The monitor, in the view above, is one: the
// controller finds it behind the text view the window hands it, without knowing the view.
class SortieLignes
{
public:
    virtual ~SortieLignes() = default;

    // Appends one line of the given kind; `texte` is the text behind the kind's prefix.
    virtual void afficher_ligne(GenreLigne genre, const QString& texte) = 0;
};
