/*
 * Builds the advanced settings dialog from constant tables of fields, boxes and captions, and
 * keeps it in step with model_. A user's change goes to the model first, then refresh() writes the
 * model's values and enabled states back to the controls, so the model decides what is shown. Save
 * closes the dialog only when the model reports no failure; otherwise the user is led to the field
 * at fault. A double click with the right button switches between the narrow and the wide view.
 */
#include "ui/ad_setting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/config_page_widgets.h"
#include "ui/edit_controls.h"

namespace qv::ui {

namespace {

// Chooses the editor in makeField: kDigits a number edit, kDecimal a CDecimalEdit, kAny a plain
// line edit with no rule of its own.
enum class Field { kAny, kDigits, kDecimal };

// The key names the value in the model and the widget in texts_, so it must differ from every
// other text key, the generated table keys included. Positions and widths are dialog units.
struct TextControl {
    const char* key;
    int id;
    Field kind;
    int x;
    int y;
    int w;
};

// The height defaults to one line of text; the long FW32k_auto_update caption sets 20 instead.
struct BoxControl {
    const char* key;
    int id;
    const char* caption;
    int x;
    int y;
    int w;
    int h = 10;
};

struct Caption {
    const char* text;
    int x;
    int y;
    int w;
};

// Eight rows start at 171 and step by 16, so the last one sits at 283, inside the dialog's 314
// units.
constexpr int kRowStep = 16;
constexpr int kFirstRow = 171;

constexpr TextControl kFields[] = {
    {"Motor_Sleep_Time_min", 1007, Field::kDigits, 98, 42, 16},
    {"Motor_Sleep_Time_sec", 1010, Field::kDigits, 120, 42, 16},
    {"PowerOn_Delay_Time", 1100, Field::kAny, 107, 66, 40},
    {"LED_blink_mode", 1097, Field::kDigits, 107, 82, 40},
    {"LED_blink_timer", 1098, Field::kDigits, 107, 98, 40},
    {"Pata_Parameter", 1011, Field::kDigits, 107, 114, 40},
    {"SATA_before", 1095, Field::kAny, 223, 66, 40},
    {"SATA_after", 1096, Field::kAny, 223, 82, 40},
    {"MAX_U2_P", 1174, Field::kAny, 223, 98, 40},
    {"MAX_U3_P", 1175, Field::kAny, 223, 114, 40},
    {"UCounter", 1016, Field::kDigits, 50, 143, 26},
    {"RCounter", 1015, Field::kDigits, 131, 143, 20},
    {"SCounter", 1060, Field::kDigits, 193, 143, 20},
    {"FW_sector", 1008, Field::kDecimal, 430, 56, 42},
    {"FW32k_sector", 1009, Field::kDecimal, 530, 58, 35},
};

// The three tables: register and data column, and the ids of row 1.
struct Table {
    // The row number is appended to the prefix to form the model key, such as "UR3".
    const char* regPrefix;
    const char* dataPrefix;
    // Each id is for row 1 and rises by one per row. The ranges leave no room to grow: UD takes
    // 1108 to 1115 and SD starts at 1116, so a ninth row would share an id.
    int regId;
    int dataId;
    int regX;
    int dataX;
};
constexpr Table kTables[] = {
    {"UR", "UD", 1201, 1108, 22, 53},
    {"RR", "RD", 1231, 1241, 88, 117},
    {"SR", "SD", 1251, 1116, 155, 184},
};

constexpr Caption kCaptions[] = {
    {"MotorSleep Time (min:sec)", 12, 44, 84},
    {":", 116, 44, 4},
    {"Power On Delay Time (Hex)", 12, 68, 92},
    {"LED BLINK mode (Decimal)", 12, 84, 92},
    {"LED BLINK timer (Decimal)", 12, 100, 92},
    {"Pata patameter (0-15)", 12, 116, 92},
    {"SATA before (Hex)", 152, 68, 68},
    {"SATA after (Hex)", 152, 84, 68},
    {"Max U2 Power (Hex)", 152, 100, 68},
    {"Max U3 Power (Hex)", 152, 116, 68},
    {"H : Hexadecimal", 12, 130, 60},
    {"D : Decimal", 80, 130, 50},
    {"USB count", 12, 145, 36},
    {"Register count", 82, 145, 48},
    {"SATA count", 155, 145, 37},
    {"REG(H)  DATA(H)", 22, 158, 60},
    {"REG(H)  DATA(H)", 88, 158, 60},
    {"REG(H)  DATA(H)", 155, 158, 60},
    {"FW write address", 384, 30, 80},
    {"Write Sector", 384, 58, 44},
    {"Write Sector", 485, 60, 44},
};

// The boxes are created in this order, which in Qt is also the default tab order among them.
constexpr BoxControl kBoxes[] = {
    // Left part.
    {"Motor_Sleep", 1044, "Motor Sleep", 12, 28, 60},
    {"Write_Protection", 1322, "Enable Write Protection", 150, 26, 100},
    {"4k_sector", 1046, "4K Sector Mode", 150, 42, 80},
    // "Advanced".
    {"Use_Vendor_Name", 1047, "Use Vendor Name", 276, 34, 84},
    {"GPIO_CP", 1049, "GPIO Control Power", 276, 48, 84},
    {"LEDtimer", 1043, "LED Timer Change", 276, 62, 84},
    {"DualLED", 1045, "Dual LED Mode", 276, 76, 84},
    {"EnterU1U2", 1050, "Enter U1U2 Mode", 276, 90, 84},
    {"Spin_Down", 1051, "Spin Down Suspend", 276, 104, 84},
    // "XROM".
    {"XROM_enable", 1041, "XROM Enable", 384, 16, 80},
    {"InitU2U3", 1025, "Init USB2.0 and 3.0", 384, 74, 90},
    {"SetFeature", 1026, "Set Feature", 384, 88, 90},
    {"StorageInit", 1027, "StorageInit", 384, 102, 90},
    {"USBreset", 1028, "USB Reset", 384, 116, 90},
    {"Suspend", 1029, "Suspend", 384, 130, 90},
    {"Quit_Suspend", 1030, "Quit Suspend", 384, 144, 90},
    {"Setup_CMD", 1031, "Setup CMD", 384, 158, 90},
    {"CWBR_X_function", 1032, "CWBR Xfunction", 384, 172, 90},
    {"DoATAPI", 1033, "DoATAPI", 384, 186, 90},
    {"SCSIMD_sense6", 1034, "SCSIMD sense6", 384, 200, 90},
    {"Idle_Loop", 1035, "Idle Loop", 384, 214, 90},
    {"SCSIRW", 1036, "SCSIRW", 384, 228, 90},
    {"U3config", 1037, "U3 get desc config", 384, 242, 90},
    {"GetDescBos", 1038, "GetDesc BOS", 384, 256, 90},
    {"SetU1U2at", 1039, "SetU1U2at", 384, 270, 90},
    {"SCSI_ReadToc", 1040, "SCSI ReadToc", 384, 284, 90},
    // The "(OLD)" and "(S)" column.
    {"FW32k", 1176, "FW 32k (OLD)", 485, 24, 80},
    {"FW32k_auto_update", 1180, "Enable Auto FW 32k. Will disable 4k FW feature", 485, 36, 82, 20},
    {"AI-Shield", 1104, "AI Shield (OLD)", 485, 76, 80},
    {"CapacityLED", 1048, "Capacity LED (OLD)", 485, 90, 80},
    {"HD_Lock", 1042, "HD lock (S)", 485, 104, 80},
    {"SATA_Hot_Plug", 1185, "SATA Hot Plug (S)", 485, 118, 80},
    {"CPU30M", 1105, "CPU30MHz (S)", 485, 132, 80},
    {"SATA1.5G", 1107, "SATA 1.5G (S)", 485, 146, 80},
    {"CPUmode", 1124, "CPU Mode (S)", 485, 160, 80},
    {"LED_X", 1052, "LED X mode (S)", 485, 174, 80},
    {"Vir_Rev", 1177, "HDD Buff", 485, 188, 80},
    {"W_MODE", 1178, "W Mode (S)", 485, 202, 80},
    {"HDD_Bite", 1179, "HDD Bite (S)", 485, 216, 80},
};

QLineEdit* makeField(QWidget* parent, const DialogUnits& du, Field kind, int id, int x, int y,
                     int w) {
    // The number edit gets its id and place from its maker; the other two kinds are placed below.
    if (kind == Field::kDigits) {
        return makeNumberEdit(parent, du, id, x, y, w, 12);
    }
    // The parent owns the edit and deletes it, so the pointers kept in texts_ must not be deleted.
    QLineEdit* edit = kind == Field::kDecimal ? new CDecimalEdit(parent) : new QLineEdit(parent);
    place(edit, du, id, x, y, w, 12);
    return edit;
}

}  // namespace

AdSetting::AdSetting(platform::IniStore& ini, const std::string& workDir,
                     const std::string& profileName, std::uint32_t chipCode,
                     engine::NotificationSink* sink, QWidget* parent)
    : QDialog(parent), model_(ini, workDir, profileName, chipCode, sink) {
    setWindowTitle(QStringLiteral("Advanced Setting"));
    // build() reads the profile line and chip version from model_, which is ready by now, and
    // refresh() needs the widgets build() makes, so this order must stay.
    build();
    refresh();
    // Only the left and middle parts until the engineer asks for the rest.
    resize(kAdSettingNarrowWidth, height());
}

void AdSetting::build() {
    const DialogUnits du(font());
    // Sets the full size; the constructor later narrows the width and keeps this height.
    resize(du.x(570), du.y(314));

    makeGroup(this, du, QString(), 7, 22, 136, 38, QColor());
    // The boxes drawn inside this group are children of the dialog, not of the group, so disabling
    // it does not disable them.
    makeGroup(this, du, QStringLiteral("Advanced"), 270, 22, 95, 98, QColor())->setEnabled(false);
    makeGroup(this, du, QStringLiteral("XROM"), 378, 5, 100, 302, QColor());

    auto* profileLine = new QLineEdit(qtText(model_.profileLine()), this);
    profileLine->setReadOnly(true);
    place(profileLine, du, 1006, 7, 7, 150, 12);
    auto* chipVersion = new QLineEdit(qtText(model_.chipVersionText()), this);
    chipVersion->setReadOnly(true);
    place(chipVersion, du, 1005, 485, 7, 80, 12);
    auto* save = makeButton(this, du, 126, QStringLiteral("Save"), 162, 5, 50, 14);
    auto* cancel = makeButton(this, du, 1002, QStringLiteral("Cancel"), 216, 5, 50, 14);
    connect(save, &QPushButton::clicked, this, &AdSetting::onSave);
    // Cancel closes the dialog without calling save() on the model.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* unused = new QLineEdit(this);
    place(unused, du, 1099, 12, 300, 20, 12);
    unused->setEnabled(false);
    unused->hide();

    for (const Caption& c : kCaptions) {
        makeLabel(this, du, 0, QString::fromLatin1(c.text), c.x, c.y, c.w, 8, QColor());
    }
    for (const TextControl& f : kFields) {
        texts_[f.key] = makeField(this, du, f.kind, f.id, f.x, f.y, f.w);
    }
    for (const Table& t : kTables) {
        for (int row = 0; row < 8; ++row) {
            // Row 3 of the first table has row 2 here: y is 203, its keys are "UR3" and "UD3", its
            // ids 1203 and 1110.
            const int y = kFirstRow + row * kRowStep;
            makeLabel(this, du, 0, QString::number(row + 1), t.regX - 8, y + 2, 6, 8, QColor());
            const std::string n = std::to_string(row + 1);
            texts_[t.regPrefix + n] =
                makeField(this, du, Field::kAny, t.regId + row, t.regX, y, 26);
            texts_[t.dataPrefix + n] =
                makeField(this, du, Field::kAny, t.dataId + row, t.dataX, y, 26);
        }
    }
    // Runs after both loops above, so that the single fields and the table fields all get a
    // handler. textEdited comes only from the user's typing, not from setText, so refresh() cannot
    // call back into the model.
    for (const auto& [key, edit] : texts_) {
        // The edit's own rule has run by now: take its text, not the signal's.
        connect(edit, &QLineEdit::textEdited, this, [this, key = key, edit = edit] {
            model_.setText(key, stdText(edit->text()));
            refresh();
        });
    }

    for (const BoxControl& b : kBoxes) {
        QCheckBox* box =
            makeCheckBox(this, du, b.id, QString::fromLatin1(b.caption), b.x, b.y, b.w, b.h);
        boxes_[b.key] = box;
        // clicked is used because setChecked in refresh() does not send it; toggled would be sent
        // and would start the handler again. The lambda holds its own copy of the key.
        connect(box, &QCheckBox::clicked, this, [this, key = std::string(b.key)](bool ticked) {
            model_.clickBox(key, ticked);
            refresh();
        });
    }

    // The model receives the index of the chosen item, so the order here must match what
    // chooseFwSetupType and fwSetupType mean by 0, 1 and 2.
    fwSetupType_ = makeList(
        this, du, 1194,
        {QStringLiteral("0x1000"), QStringLiteral("0x2000"), QStringLiteral("User Define")}, 384,
        40, 88, 30);
    // activated comes only from a user's choice, not from a selection set by code.
    connect(fwSetupType_, &QComboBox::activated, this, [this](int index) {
        model_.chooseFwSetupType(index);
        refresh();
    });
}

// Goes over all controls after each change, since one value can alter the state of others. A box
// the user has just ticked goes back if the model holds a different state.
void AdSetting::refresh() {
    for (const auto& [key, edit] : texts_) {
        showText(edit, model_.text(key));
        edit->setEnabled(model_.textEnabled(key));
    }
    for (const auto& [key, box] : boxes_) {
        box->setChecked(model_.box(key));
        box->setEnabled(model_.boxEnabled(key));
    }
    showSelection(fwSetupType_, model_.fwSetupType());
}

void AdSetting::onSave() {
    // An empty result means saved; otherwise it carries the prompt to show and the key of the
    // field to correct, and the dialog stays open.
    const auto failure = model_.save();
    if (!failure) {
        accept();
        return;
    }
    QMessageBox::warning(this, QApplication::applicationName(), qtText(failure->prompt));
    // at() throws for an unknown key, so the failure's key must name a text field, not a box.
    if (QLineEdit* field = texts_.at(failure->key)) {
        field->setFocus();
        field->selectAll();
    }
}

void AdSetting::mouseDoubleClickEvent(QMouseEvent* event) {
    // Other buttons keep the normal dialog behaviour.
    if (event->button() != Qt::RightButton) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // Measured in pixels from the dialog's top left, not in dialog units: a double click at (5, 5)
    // widens the dialog, one at (40, 5) narrows it again.
    const bool corner = at.x() < 10 && at.y() < 10;
    resize(corner ? kAdSettingWideWidth : kAdSettingNarrowWidth, height());
    event->accept();
}

}  // namespace qv::ui
