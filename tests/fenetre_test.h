#pragma once

// Helpers for tests that drive the real main window.

#include "ihm.h"
#include "moteur_pty.h"
#include "voies_port.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

// Picks `port` in the window's port list as an operator would. Ptys are not enumerated, so the
// entry is added first.
inline void choisir_port(MonIHM& ihm, const QString& port)
{
    if (ihm.combo_ports->findText(port) < 0)
        ihm.combo_ports->addItem(port);
    ihm.combo_ports->setCurrentIndex(ihm.combo_ports->findText(port));
}

// One notch of the wheel over the middle of `w`, up (away from the operator) or down, as the window
// system delivers it: spontaneous, so it may hand the focus to what it turns.
inline void tourner_molette(QWidget* w, bool vers_le_haut)
{
    const QPointF ici(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent roue(ici, w->mapToGlobal(ici), QPoint(), QPoint(0, vers_le_haut ? 120 : -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&roue);
    QApplication::sendEvent(w, &roue);
}

// The monitor's paragraphs as plain text.
inline QStringList paragraphes(const MonIHM& ihm)
{
    QStringList lignes;
    const QTextDocument* document = ihm.text_donnees_serie->document();
    if (document->isEmpty())
        return lignes;
    for (QTextBlock bloc = document->begin(); bloc.isValid(); bloc = bloc.next())
        lignes.append(bloc.text());
    return lignes;
}

// The monitor, frame and corners included, as the screen shows it, in device pixels; its viewport
// repainted first or not.
inline QImage moniteur_a_l_ecran(MonIHM& ihm, bool repeindre = true)
{
    QTextEdit* moniteur = ihm.text_donnees_serie;
    if (repeindre)
        moniteur->viewport()->repaint();
    const QPoint origine = moniteur->mapTo(&ihm, QPoint(0, 0));
    return ihm.screen()
        ->grabWindow(ihm.winId(), origine.x(), origine.y(), moniteur->width(), moniteur->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A window connected, through its port list, to a motor on a fresh pty, by the way given.
struct FenetreConnectee
{
    MoteurPty moteur;
    MonIHM ihm;

    explicit FenetreConnectee(VoiePort voie = acces_port::voies().constFirst())
    {
        ihm.serial_comm->choisir_voie(voie);
        choisir_port(ihm, moteur.chemin());
        QVERIFY(ihm.serial_comm->est_connecte());
    }
};
