#pragma once

#include "lecture_journal.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <functional>
#include <optional>

class ModeleJournal;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimeEdit;
class QTimer;

// The journal window: the records of a day chosen among those in the folder, filtered by text,
// port, kind and time, followed while the table is at its bottom, copied and exported as the
// pxr30-journal command prints them. The day is read in slices, and filtered in slices, with the
// event loop turning between them: the first rows show at once and the window never stalls.
class FenetreJournal : public QWidget
{
    Q_OBJECT

public:
    enum class FormatExport { Csv, Texte };

    // Bytes read per slice: about 35,000 records of a motor's short lines, some 20 ms.
    static constexpr qint64 OCTETS_PAR_TRANCHE = qint64(1) << 20;
    // Time given to the filter per slice.
    static constexpr std::chrono::milliseconds FILTRE_PAR_TRANCHE{20};
    // How often the folder is looked at again for new records.
    static constexpr std::chrono::milliseconds PERIODE_SUIVI{500};
    // Typing in the filter field waits for a pause this long.
    static constexpr std::chrono::milliseconds PAUSE_FRAPPE{200};

    explicit FenetreJournal(const QString& dossier, QWidget* parent = nullptr);
    ~FenetreJournal() override;

    QComboBox* combo_jour = nullptr;
    QLineEdit* champ_filtre = nullptr;
    QCheckBox* case_casse = nullptr;
    QComboBox* combo_port = nullptr;
    QComboBox* combo_genre = nullptr;
    QTimeEdit* heure_depuis = nullptr;
    QTimeEdit* heure_jusqua = nullptr;
    QTableView* table = nullptr;
    QPushButton* bouton_exporter = nullptr;
    QLabel* label_etat = nullptr;
    ModeleJournal* modele = nullptr;
    // Escape stops the console's run first, as it does in the console's window: true when it did,
    // and the window then stays open.
    std::function<bool()> arreter_marche;

    // Shows `jour`'s records, read from the start; a day without files shows none.
    void choisir_jour(QDate jour);
    [[nodiscard]] std::optional<QDate> jour() const { return jour_; }
    // The records whose text holds `texte`, in the newest day: the find bar's way in.
    void chercher(const QString& texte);
    // What the controls ask for, as the command's options would.
    [[nodiscard]] CriteresJournal criteres() const;
    // The day read to its end and the filter, typing done, applied to every record read.
    [[nodiscard]] bool est_a_jour() const;

    // The selected rows, as the journal's own lines, to the clipboard.
    void copier_selection();
    // Every row the filter accepts (the day read to its end first), as `pxr30-journal --format
    // csv|text` prints them; false, said in the status line, when the file cannot be written.
    bool exporter(const QString& chemin, FormatExport format);
    void demander_export();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void construire();
    void remplir_jours();
    void remplir_ports();
    void appliquer_filtre();
    // One slice of reading, then one of filtering; again once the event loop turned, until done.
    void travailler();
    void relancer();
    void suivre();
    void afficher_etat();

    QString dossier_;
    std::unique_ptr<LecteurJournal> lecteur_;
    FiltreJournal filtre_jour_;
    std::optional<QDate> jour_;
    bool lu_ = false;        // the day read to what was written
    bool en_passe_ = false;  // a day's first reading or a new filter under way: rows not followed
    bool au_bas_ = false;    // the table was at its bottom before rows came
    QString erreur_;
    QTimer* tranche_ = nullptr;
    QTimer* suivi_ = nullptr;
    QTimer* frappe_ = nullptr;
};
