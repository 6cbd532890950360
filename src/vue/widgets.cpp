/*
 * Builds the controls of the motor's window, ready styled, and hands them back without placing
 * them in a window: the caller puts them in a layout and connects its own handlers. Command
 * buttons and integer spin boxes pass through shared helpers that put a background colour into a
 * common style sheet, while the other styled controls carry their own. Little behaviour is wired
 * here: the rotation button refreshes its picture and label, and the speed box clamps its value.
 * Picture paths are relative, so the program must run in the folder that holds them.
 */
#include "widgets.h"

#include "boutons.h"
#include "moniteur_serie.h"

#include "console.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <cmath>

namespace widgets {

namespace {

// Loads `chemin` into the label, or turns the label black when there is no picture to show. Three
// cases send their own message to the console: file absent, file present but not loadable, picture
// shown. Failure is not returned, so the callers hand out the label in all three.
void remplir_image(QLabel* label, const QString& chemin, const QString& message_trouve)
{
    const QString fond_noir = QStringLiteral("background-color: black;");
    if (!QFileInfo::exists(chemin)) {
        console::ecrire(QStringLiteral("Image non trouvée"));
        label->setStyleSheet(fond_noir);
        return;
    }
    console::ecrire(message_trouve);
    const QPixmap image(chemin);
    // An existing file can still be one that Qt cannot decode. QPixmap reports this only by being
    // null, so the test for existence above does not replace this one.
    if (image.isNull()) {
        console::ecrire(QStringLiteral("Erreur de chargement QPixmap"));
        label->setStyleSheet(fond_noir);
        return;
    }
    label->setPixmap(image);
    // The picture is stretched to whatever size the label takes, and its proportions are not kept.
    label->setScaledContents(true);
    console::ecrire(QStringLiteral("Image chargée et mise à l'échelle activée"));
}

// Focus rings: white around dark or coloured controls; around light fields a blue that stands out
// 3:1 from the field and from the dark background alike. A ring takes its width
// from the padding, so the content does not move.
#define PXR30_ANNEAU_CLAIR "white"
// The colours are macros because they are spliced between string literals: after preprocessing,
// QStringLiteral sees one run of adjacent literals, which a QString constant could not join.
#define PXR30_ANNEAU_BLEU "#0a6ee6"
// Disabled controls turn grey: at a glance not the blue, red or white of a control that acts.
#define PXR30_FOND_INACTIF "#6b7480"
#define PXR30_TEXTE_INACTIF "#c2c8cf"

// %1 is the background at rest, filled in by bouton_de_commande. Under focus, 3 px of ring and 13
// of padding make the 16 px of the plain side padding, and 3 + 5 make the 8 px above and below.
// Hover and focus set different properties, so a focused button under the pointer is green and
// keeps its white ring.
const QString STYLE_BOUTON_COMMANDE = QStringLiteral(
    "QPushButton { background-color: %1; color: white; font-family: 'futur'; font-size: 25px; "
    "font-weight: bold; padding: 8px 16px; border-radius: 10px; }"
    "QPushButton:hover { background-color: #4CAF50; font-weight: bold; }"
    "QPushButton:focus { border: 3px solid " PXR30_ANNEAU_CLAIR "; padding: 5px 13px; }"
    "QPushButton:disabled { background-color: " PXR30_FOND_INACTIF "; color: " PXR30_TEXTE_INACTIF "; }");

// Takes a button that is already built, so that a subclass such as BoutonArret gets the same size
// and look as a plain QPushButton. `fond` replaces %1 as it stands, so it must be a colour that Qt
// style sheets understand.
QPushButton* bouton_de_commande(QPushButton* bouton, const QString& fond, const QString& nom)
{
    bouton->setObjectName(nom);
    bouton->setFixedSize(230, 70);
    bouton->setStyleSheet(STYLE_BOUTON_COMMANDE.arg(fond));
    return bouton;
}

// The focus rule trades padding for border: 2 + 5 px become 3 + 4, which is 7 either way. The step
// buttons need disabled rules of their own, since their green and red come from separate
// subcontrol rules that the one for the box does not reach. The arrow pictures are looked for from
// the working directory.
const QString STYLE_SPINBOX_REGLAGE = QStringLiteral(
    "QSpinBox { background-color: %1; font-size: 18px; font-weight: bold; color: #333; "
    "border: 2px solid #aaa; border-radius: 5px; padding: 5px; min-width: 220px; max-width: 220px; "
    "min-height: 60px; }"
    "QSpinBox::up-button { background-color: #6ad444; border: none; border-top-right-radius: 5px; "
    "width: 50px; margin: 0; padding: 0; }"
    "QSpinBox::up-button:hover { background-color: #45a049; }"
    "QSpinBox::down-button { background-color: #db1a1a; border: none; border-bottom-right-radius: 5px; "
    "width: 50px; }"
    "QSpinBox::down-button:hover { background-color: #872626; }"
    "QSpinBox::up-arrow { width: 10px; height: 10px; image: url('Fleches/caret-vers-le-haut.png'); }"
    "QSpinBox::down-arrow { width: 10px; height: 10px; image: url('Fleches/caret-vers-le-bas.png'); }"
    "QSpinBox:focus { border: 3px solid " PXR30_ANNEAU_BLEU "; padding: 4px; }"
    "QSpinBox:disabled { background-color: #a3a9b0; color: #5d636a; border-color: #7d848c; }"
    "QSpinBox::up-button:disabled, QSpinBox::down-button:disabled { background-color: #7d848c; }");

// Makes a whole-number box that runs from 0 to `maximum` and starts at 0. Acceleration matters
// with a step of 1: the angle box is 10000 steps from end to end, too many to cross at a constant
// pace with the button held down.
QSpinBox* spinbox_de_reglage(int maximum, const QString& suffixe, const QString& fond, const QString& nom)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(nom);
    spin->setRange(0, maximum);
    spin->setSuffix(suffixe);
    spin->setSingleStep(1);
    spin->setAccelerated(true);
    spin->setValue(0);
    spin->setStyleSheet(STYLE_SPINBOX_REGLAGE.arg(fond));
    return spin;
}

} // namespace

// An absolute path comes back unchanged. Any other is joined to the current directory, read anew
// at each call: in /home/moteur, Images/a.png gives /home/moteur/Images/a.png. The file need not
// exist.
QString resource_path(const QString& relative_path)
{
    // No single-file package exists for this program: the base is the working directory.
    return QDir(QDir::currentPath()).absoluteFilePath(relative_path);
}

// Sets no size limit, so the layout that receives the label decides how far the picture is
// stretched.
QLabel* create_background_widget()
{
    auto* label = new QLabel;
    remplir_image(label, QStringLiteral("Images/fondmoteurs.png"), QStringLiteral("Image trouvée pour le fond"));
    return label;
}

QLabel* create_logo_widget()
{
    auto* label = new QLabel;
    // With the width limit below, this bounds the stretched logo to 300 by 100 px, a ratio of 3 to
    // 1.
    label->setMaximumHeight(100);
    label->setMaximumWidth(300);
    remplir_image(label, QStringLiteral("Images/LogoQuorvane.png"), QStringLiteral("Image trouvée pour le logo"));
    return label;
}

// Adds no entry to the list; filling it is left to the caller. The focus rule keeps the text in
// place: 1 + 8 px above and below become 3 + 6, and 1 + 16 px at the sides become 3 + 14.
QComboBox* create_combobox_ports()
{
    auto* combo = new ListePorts;
    combo->setObjectName(QStringLiteral("combo_ports"));
    combo->setFixedSize(200, 70);
    // The drop-down is a plain list under the closed one (combobox-popup: 0), not Qt's menu that
    // showed one row at a time between scroll arrows; the row under the pointer or the arrow keys
    // stands out in the dark blue of the window's titles.
    combo->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: #ddd; color: black; font-size: 15px; padding: 8px 16px; "
        "border: 1px solid #36537e; border-radius: 5px; max-width: 175px; min-height: 25px; combobox-popup: 0; }"
        "QComboBox:focus { border: 3px solid " PXR30_ANNEAU_BLEU "; padding: 6px 14px; }"
        "QComboBox QAbstractItemView { background-color: #ddd; color: black; font-size: 15px; "
        "border: 1px solid #36537e; outline: none; selection-background-color: #36537e; selection-color: white; }"
        "QComboBox QAbstractItemView::item { padding-top: 6px; padding-bottom: 6px; }"));
    // Without a name of its own a screen reader would call the list by the entry it shows.
    combo->setAccessibleName(QStringLiteral("Serial port"));
    combo->setAccessibleDescription(QStringLiteral("The port of the motor; picking a port connects to it."));
    return combo;
}

// Radio buttons exclude one another only among children of the same parent. These two have none
// yet, so the caller must put both under one parent for a click on one to clear the other.
std::pair<QRadioButton*, QRadioButton*> create_mode_selector()
{
    const QString style = QStringLiteral(
        "QRadioButton { font-size: 26px; font-weight: bold; color: white; font-family: 'futur'; "
        "padding: 6px 18px; min-width: 200px; min-height: 35px; }"
        "QRadioButton::indicator { width: 20px; height: 20px; border-radius: 12px; }"
        "QRadioButton::indicator:checked { background-color: #36537e; border: 2px solid #36537e; }"
        "QRadioButton::indicator:unchecked { background-color: #fff; border: 2px solid #36537e; }"
        "QRadioButton:hover { background-color: #0088ff; border: 1px solid #36537e; border-radius: 10px; }"
        "QRadioButton:focus { border: 2px solid " PXR30_ANNEAU_CLAIR "; border-radius: 10px; padding: 4px 16px; }"
        "QRadioButton:disabled { color: #8794a4; }"
        "QRadioButton::indicator:checked:disabled { background-color: #7b8794; border: 2px solid #7b8794; }"
        "QRadioButton::indicator:unchecked:disabled { background-color: #a9b1ba; border: 2px solid #7b8794; }");
    auto* vitesse = new QRadioButton(QStringLiteral("Speed Mode"));
    vitesse->setObjectName(QStringLiteral("radio_vitesse"));
    auto* angle = new QRadioButton(QStringLiteral("Angle Mode"));
    angle->setObjectName(QStringLiteral("radio_angle"));
    vitesse->setStyleSheet(style);
    angle->setStyleSheet(style);
    // Speed Mode is the starting choice. It is set before the caller can connect anything, so no
    // handler hears of it: the window must start in the same mode by itself.
    vitesse->setChecked(true);
    return {vitesse, angle};
}

QPushButton* create_bouton_start()
{
    return bouton_de_commande(new QPushButton(QStringLiteral("Start")), QStringLiteral("#0066cc"),
                              QStringLiteral("bouton_start"));
}

// Differs from Start and Index in its class as well as in its colour at rest; the shared style
// sheet still turns it green under the pointer.
QPushButton* create_bouton_stop()
{
    return bouton_de_commande(new BoutonArret(QStringLiteral("Stop")), QStringLiteral("#FF0000"),
                              QStringLiteral("bouton_stop"));
}

QPushButton* create_bouton_Index()
{
    return bouton_de_commande(new QPushButton(QStringLiteral("Index")), QStringLiteral("#0066cc"),
                              QStringLiteral("bouton_index"));
}

// Returns the container to place, then the button inside it, from which the direction is read. The
// layout makes the button and its label children of the container, so they are destroyed with it
// and the second pointer must not outlive the first.
std::pair<QWidget*, QPushButton*> create_bouton_rotation()
{
    auto* conteneur = new QWidget;
    conteneur->setObjectName(QStringLiteral("bouton_rotation_widget"));
    auto* disposition = new QHBoxLayout(conteneur);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(5);

    auto* bouton = new BoutonSens;
    bouton->setObjectName(QStringLiteral("bouton_rotation"));
    bouton->setAccessibleName(QStringLiteral("Direction of rotation"));
    bouton->setCheckable(true);
    // The border-radius of 50px in the style sheet below is half of this side, which makes the
    // button round. Change one and the other must follow.
    bouton->setFixedSize(100, 100);

    // This text lasts only until the call to mettre_a_jour_image below, which writes the one that
    // matches the button's state.
    auto* label_sens = new QLabel(QStringLiteral("Clockwise"));
    label_sens->setObjectName(QStringLiteral("label_sens"));
    label_sens->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label_sens->setStyleSheet(QStringLiteral(
        "QLabel { font-size: 16px; color: #36537e; font-family: 'futur'; font-weight: bold; "
        "border: 1px solid #36537e; padding: 5px; border-radius: 10px; "
        "background-color: rgba(236, 240, 243, 230); }"));

    disposition->addWidget(bouton, 0, Qt::AlignVCenter);
    disposition->addWidget(label_sens, 0, Qt::AlignVCenter | Qt::AlignLeft);

    // Checked means clockwise, unchecked counterclockwise; the picture, the visible text and the
    // spoken description all follow from that one flag. The whole style sheet is set again because
    // the picture's name is part of it.
    auto mettre_a_jour_image = [bouton, label_sens]() {
        const bool horaire = bouton->isChecked();
        bouton->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 50px; background-color: none; border: 0px solid #36537e; "
                           "image: url('Fleches/%1'); }"
                           "QPushButton:focus { border: 3px solid " PXR30_ANNEAU_CLAIR "; }")
                .arg(horaire ? QStringLiteral("fleche-rotative-senshoraire")
                             : QStringLiteral("fleche-rotative-sens_anti_horaire")));
        label_sens->setText(horaire ? QStringLiteral("Clockwise") : QStringLiteral("Counterclockwise"));
        // The picture says it to the eye; the description says it to a screen reader.
        bouton->setAccessibleDescription(label_sens->text());
    };
    // A press or click() emits clicked after the state has flipped, so the lambda reads the new
    // direction. setChecked does not emit it: a state changed that way leaves the picture and the
    // text as they were.
    QObject::connect(bouton, &QPushButton::clicked, bouton, mettre_a_jour_image);
    // Run once by hand, since no click has happened yet and the button would otherwise have no
    // picture.
    mettre_a_jour_image();
    return {conteneur, bouton};
}

QSpinBox* create_spinbox_vitesse()
{
    QSpinBox* spin = spinbox_de_reglage(999, QStringLiteral(" rpm"), QStringLiteral("rgba(236, 240, 243, 225)"),
                                        QStringLiteral("spin_vitesse"));
    spin->setAccessibleName(QStringLiteral("Speed (rpm)"));
    spin->setAccessibleDescription(QStringLiteral("Speed of the next start and of Index, at most %1 rpm.").arg(VITESSE_MAX));
    // The clamp: connected first, so it runs before any handler of the window.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [spin](int valeur) {
        // The comparison is strict, so the signal that setValue emits from here ends the
        // recursion: it carries VITESSE_MAX itself. Handlers connected later hear that nested
        // signal first, then the outer one with the number as entered; spin->value() gives
        // VITESSE_MAX in both.
        if (valeur > VITESSE_MAX)
            spin->setValue(VITESSE_MAX);
    });
    return spin;
}

// The range goes beyond one turn: 10000 degrees are 27 full turns and 280 degrees. Unlike the
// speed box, this one has no limit other than its range.
QSpinBox* create_spinbox_Angle()
{
    QSpinBox* spin = spinbox_de_reglage(10000, QStringLiteral(" degrees"), QStringLiteral("rgba(236, 240, 243, 210)"),
                                        QStringLiteral("spin_angle"));
    spin->setAccessibleName(QStringLiteral("Angle (degrees)"));
    spin->setAccessibleDescription(QStringLiteral("Angle of a start in Angle Mode."));
    return spin;
}

// Builds the monitor and its controls but connects none of them: sending and clearing are up to
// the caller. The monitor and the command field come back as their Qt base classes, so a caller
// that needs a function of MoniteurSerie, such as afficher_lignes_recues, has to cast back to it.
std::tuple<QLabel*, QTextEdit*, QLineEdit*, QPushButton*, QPushButton*> create_terminal_serie()
{
    auto* label = new QLabel(QStringLiteral("SERIAL MONITOR :"));
    label->setObjectName(QStringLiteral("label_donnees"));
    label->setMaximumHeight(50);
    label->setMaximumWidth(220);
    label->setStyleSheet(QStringLiteral("color: #36537e; font-weight: bold; font-size: 20px; "
                                        "border: 1px solid #36537e; padding: 5px; border-radius: 10px; "
                                        "background-color: rgba(236, 240, 243, 230); font-family: 'futur';"));

    auto* texte = new MoniteurSerie;
    texte->setObjectName(QStringLiteral("text_donnees_serie"));
    texte->setPlaceholderText(QStringLiteral("Waiting for data..."));
    texte->setMaximumHeight(300);
    texte->setMaximumWidth(700);
    texte->setMinimumWidth(450);
    // Stops only the operator's edits; lines that the program appends still go in, and text can
    // still be selected and copied.
    texte->setReadOnly(true);
    // The log is never edited back: an undo history would keep every trimmed line forever.
    texte->setUndoRedoEnabled(false);
    // The background has an alpha of 230 out of 255, about 90 percent opaque, so what lies beneath
    // the monitor shows through faintly. The scroll bar rules can stand in this sheet because a
    // widget's style sheet also reaches its children.
    texte->setStyleSheet(QStringLiteral(
        "QTextEdit { background-color: rgba(236, 240, 243, 230); color: #2d2d2d; border: 1px solid #36537e; "
        "border-radius: 10px; font-family: 'Consolas', monospace; font-size: 18px; }"
        "QScrollBar:vertical { background: #e0e0e0; width: 16px; margin: 2px 0 2px 0; border-radius: 8px; }"
        "QScrollBar::handle:vertical { background: #36537e; min-height: 30px; border-radius: 8px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: none; height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        "QTextEdit:focus { border: 2px solid " PXR30_ANNEAU_BLEU "; }"));
    texte->setAccessibleName(QStringLiteral("Serial monitor"));
    texte->setAccessibleDescription(QStringLiteral("Lines received from the motor and commands sent to it."));

    auto* commande = new ChampCommande;
    commande->setObjectName(QStringLiteral("line_commande"));
    commande->setPlaceholderText(QStringLiteral("Type your command here..."));
    commande->setMinimumHeight(50);
    commande->setMaximumHeight(50);
    commande->setMaximumWidth(700);
    commande->setMinimumWidth(450);
    // Focus changes only the colour of the border, which stays 1 px wide, so no padding has to
    // make up for it here.
    commande->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: #36537e; color: white; border: 1px solid #555; padding: 5px; "
        "border-radius: 10px; font-family: 'Consolas', monospace; font-size: 15px; }"
        "QLineEdit:focus { border: 1px solid #00ff00; }"
        "QLineEdit:disabled { background-color: #7a828c; color: " PXR30_TEXTE_INACTIF "; }"));
    commande->setAccessibleName(QStringLiteral("Command to send"));
    commande->setAccessibleDescription(QStringLiteral("Enter sends it; Up and Down recall the commands sent before."));

    // Gives both buttons the same fixed height and the same bounds on their width, so that they
    // differ only in text, object name and style.
    auto bouton_moniteur = [](const QString& texte_bouton, const QString& nom, const QString& style) {
        auto* bouton = new QPushButton(texte_bouton);
        bouton->setObjectName(nom);
        bouton->setMinimumHeight(50);
        bouton->setMaximumHeight(50);
        bouton->setMaximumWidth(350);
        bouton->setMinimumWidth(220);
        bouton->setStyleSheet(style);
        return bouton;
    };
    // There is no border at rest, so the ring takes its 3 px from the padding: 5 px become 3 + 2.
    auto* envoyer = bouton_moniteur(
        QStringLiteral("Send"), QStringLiteral("bouton_envoyer"),
        QStringLiteral("QPushButton { background-color: #0066cc; color: white; border: none; padding: 5px; "
                       "border-radius: 10px; font-weight: bold; }"
                       "QPushButton:hover { background-color: #0088ff; }"
                       "QPushButton:pressed { background-color: #004499; }"
                       "QPushButton:focus { border: 3px solid " PXR30_ANNEAU_CLAIR "; padding: 2px; }"
                       "QPushButton:disabled { background-color: " PXR30_FOND_INACTIF "; color: " PXR30_TEXTE_INACTIF "; }"));
    auto* effacer = bouton_moniteur(
        QStringLiteral("Erased"), QStringLiteral("bouton_clear"),
        QStringLiteral("QPushButton { background-color: #444; color: white; border: none; padding: 5px; "
                       "border-radius: 10px; }"
                       "QPushButton:hover { background-color: #555; }"
                       "QPushButton:focus { border: 3px solid " PXR30_ANNEAU_CLAIR "; padding: 2px; }"));
    // "Erased" does not say what a press does.
    effacer->setAccessibleName(QStringLiteral("Clear the monitor"));
    // The order is part of the contract: the last two have the same type, so a caller that swaps
    // them still compiles, with Send and Clear exchanged.
    return {label, texte, commande, envoyer, effacer};
}

JaugeVitesseLissee* create_jauge_vitesse()
{
    return new JaugeVitesseLissee;
}

// Lets callers hold any QSlider and pass a speed with decimals. The smoothed gauge receives the
// value unrounded, as a target. A plain slider holds integers, so it gets the nearest one, halves
// going away from zero: 12.5 gives 13. `slider` must not be null: the cast would let null through
// to setValue.
void mettre_a_jauge(QSlider* slider, double valeur)
{
    if (auto* jauge = qobject_cast<JaugeVitesseLissee*>(slider)) {
        jauge->set_vitesse_cible(valeur);
        return;
    }
    slider->setValue(static_cast<int>(std::lround(valeur)));
}

QLabel* create_label_rpm()
{
    auto* label = new QLabel(QStringLiteral("0 rpm"));
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: bold; color: #9c9a9a; "
                                        "background-color: none; padding: 10px; border: none; text-align: left; }"));
    return label;
}

// Makes a box for values from 0 to 100 with six decimals, the finest of which is one step.
QDoubleSpinBox* create_spinbox_KI()
{
    auto* spin = new QDoubleSpinBox;
    // Fixes the decimal point: under a system locale such as French, the box would show and expect
    // 0,000125 instead of 0.000125.
    spin->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    spin->setDecimals(6); // before the step, which is rounded to the decimals
    spin->setRange(0.0, 100.0);
    spin->setSuffix(QStringLiteral(" KI"));
    spin->setSingleStep(0.000001);
    // One unit is a million steps, so a held button needs the acceleration to get anywhere.
    spin->setAccelerated(true);
    spin->setValue(0.0);
    spin->setStyleSheet(QStringLiteral(
        "QDoubleSpinBox { background-color: #f0f0f0; font-size: 18px; font-weight: bold; color: #333; "
        "border: 2px solid #aaa; border-radius: 5px; padding: 5px; min-width: 150px; min-height: 50px; }"
        "QDoubleSpinBox::up-button { background-color: #6ad444; border: none; border-top-right-radius: 5px; "
        "width: 50px; margin: 0; padding: 0; }"
        "QDoubleSpinBox::up-button:hover { background-color: #45a049; }"
        "QDoubleSpinBox::down-button { background-color: #db1a1a; border: none; "
        "border-bottom-right-radius: 5px; width: 50px; }"
        "QDoubleSpinBox::down-button:hover { background-color: #872626; }"
        "QDoubleSpinBox::up-arrow { width: 10px; height: 10px; image: url('Fleches/caret-vers-le-haut.png'); }"
        "QDoubleSpinBox::down-arrow { width: 10px; height: 10px; image: url('Fleches/caret-vers-le-bas.png'); }"));
    return spin;
}

// Sets no name, size or style, so the graph appears as its own class makes it until the caller
// changes that.
GraphVitesse* create_graph_vitesse()
{
    return new GraphVitesse;
}

} // namespace widgets
