#pragma once

#include "lecture_journal.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <vector>

// The records of a journal day for a table: every record read is kept once, as its line in large
// blocks of bytes and 12 bytes of place, and the rows shown are the indices of those the filter
// accepts. Fields are taken from the line when a row is painted, so a day of 900,000 records costs
// about its size on disk. Filtering is done in slices (avancer) so the event loop turns between them.
class ModeleJournal : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Colonne { Heure, Port, Genre, Texte, NOMBRE_COLONNES };

    explicit ModeleJournal(QObject* parent = nullptr);

    // Forgets every record (another day).
    void vider();
    // Keeps a record; it becomes a row at the next avancer() if the filter accepts it.
    void ajouter(const EnregistrementJournal& enregistrement);
    // Rows shown from now on: those `filtre` accepts, found again from the first record kept.
    void filtrer(FiltreJournal filtre);
    // Tests records kept and not yet tested against the filter for about `budget` (negative: all),
    // and inserts the accepted ones as rows in one go. True once every record kept was tested.
    bool avancer(std::chrono::nanoseconds budget = std::chrono::nanoseconds(-1));
    [[nodiscard]] bool a_jour() const { return teste_ == places_.size(); }

    [[nodiscard]] qsizetype nombre_enregistrements() const { return qsizetype(places_.size()); }
    // The ports seen in the records kept, unescaped, in the order met.
    [[nodiscard]] const QStringList& ports() const { return ports_; }

    // The record of a row, as the journal wrote it (without its line end).
    [[nodiscard]] QByteArrayView ligne(int rangee) const;
    // The records of rows `premiere` to `derniere` (included) in one of the command's formats
    // (lecture_journal::ajouter_texte, ajouter_csv), appended to `sortie`.
    using Format = void (*)(QByteArray&, const EnregistrementJournal&);
    void ecrire(QByteArray& sortie, int premiere, int derniere, Format format) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void ports_changes();

private:
    // Where a line lies: a block and an offset in it.
    struct Place
    {
        quint32 bloc;
        quint32 debut;
        quint32 longueur;
    };
    [[nodiscard]] QByteArrayView vue(const Place& place) const;

    static constexpr qsizetype TAILLE_BLOC = qsizetype(4) << 20;
    std::vector<QByteArray> blocs_;
    std::vector<Place> places_;
    std::vector<quint32> rangees_; // indices into places_
    size_t teste_ = 0;             // records of places_ tested against filtre_
    FiltreJournal filtre_;
    QList<QByteArray> ports_ecrits_; // as written, beside ports_
    QStringList ports_;
    qsizetype dernier_port_ = -1;
};
