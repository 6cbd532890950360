#pragma once

// Tests of the link run on each way to the port this platform has (the descriptor and QSerialPort
// on Unix), as rows of a test-wide data column.

#include "acces_port.h"

#include <QTest>

// For a test program's initTestCase_data: a column "voie" with a row for each way, so that every
// test of the program runs on each.
inline void colonne_voies()
{
    QTest::addColumn<VoiePort>("voie");
    for (const VoiePort voie : acces_port::voies())
        QTest::addRow("%s", qPrintable(acces_port::nom(voie))) << voie;
}

// The way of the row running.
[[nodiscard]] inline VoiePort voie_du_test()
{
    QFETCH_GLOBAL(VoiePort, voie);
    return voie;
}
