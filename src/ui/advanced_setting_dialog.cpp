// SPDX-License-Identifier: Apache-2.0
#include "ui/advanced_setting_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/config_page_widgets.h"
#include "ui/edit_controls.h"

namespace qv::ui {

namespace {

// Builds the dialog from tables of keys, control ids and rows, and keeps it in step with a
// settings model. The controls are first made as children of the dialog, measured and placed from
// left to right, then filled from the model and moved into a scroll area. A user's edit, tick or
// choice goes to the model, and refresh then copies the model's state back to the controls, so the
// model decides what is shown and enabled. Save closes the dialog only when the model reports no
// failure.
enum class Field { kAny, kDigits, kDecimal };

// Both in dialog units: table row 1 sits at 171 and row 8 at 171 + 7 * 16 = 283.
constexpr int kRowStep = 16;
constexpr int kFirstRow = 171;

// Keys and ids of the edit fields; where they go is worked out from the
// font in use (AdvancedSettingDialog::build).
struct TextControl {
    const char* key;
    // Becomes the widget's object name through controlName when the control is placed.
    int id;
    Field kind;
};

// The timing, LED and PATA fields and the SATA and power fields, row by
// row (dialog-unit y of the field), with their captions.
struct CaptionedField {
    TextControl field;
    const char* caption;
    int y;
};
constexpr CaptionedField kTimingFields[] = {
    {{"PowerOn_Delay_Time", 1100, Field::kAny}, "Power On Delay Time (Hex)", 66},
    {{"LED_blink_mode", 1097, Field::kDigits}, "LED BLINK mode (Decimal)", 82},
    {{"LED_blink_timer", 1098, Field::kDigits}, "LED BLINK timer (Decimal)", 98},
    {{"Pata_Parameter", 1011, Field::kDigits}, "Pata patameter (0-15)", 114},
};
constexpr CaptionedField kPowerFields[] = {
    {{"SATA_before", 1095, Field::kAny}, "SATA before (Hex)", 66},
    {{"SATA_after", 1096, Field::kAny}, "SATA after (Hex)", 82},
    {{"MAX_U2_P", 1174, Field::kAny}, "Max U2 Power (Hex)", 98},
    {{"MAX_U3_P", 1175, Field::kAny}, "Max U3 Power (Hex)", 114},
};

// The three tables: register and data column, the ids of row 1, and the
// count field above them.
struct Table {
    // The row number is appended to both prefixes and added to both ids: row 3 of the first table
    // has the keys "UR3" and "UD3" and the ids 1203 and 1110.
    const char* regPrefix;
    const char* dataPrefix;
    int regId;
    int dataId;
    TextControl count;
    const char* countCaption;
};
// Each id column takes eight ids in a row, so the ranges must stay apart: UD uses 1108 to 1115 and
// SD follows directly at 1116.
constexpr Table kTables[] = {
    {"UR", "UD", 1201, 1108, {"UCounter", 1016, Field::kDigits}, "USB count"},
    {"RR", "RD", 1231, 1241, {"RCounter", 1015, Field::kDigits}, "Register count"},
    {"SR", "SD", 1251, 1116, {"SCounter", 1060, Field::kDigits}, "SATA count"},
};

// The tables below leave h at its default, so their boxes are 10 dialog units high.
struct BoxControl {
    const char* key = nullptr;
    int id = 0;
    const char* caption = nullptr;
    int y = 0;
    int h = 10;
};

// The last box ends at 104 + 10 = 114, inside the "Advanced" frame, which runs from 22 to 120. A
// further row needs a taller frame.
constexpr BoxControl kAdvancedBoxes[] = {
    {"Use_Vendor_Name", 1047, "Use Vendor Name", 34}, {"GPIO_CP", 1049, "GPIO Control Power", 48},
    {"LEDtimer", 1043, "LED Timer Change", 62},       {"DualLED", 1045, "Dual LED Mode", 76},
    {"EnterU1U2", 1050, "Enter U1U2 Mode", 90},       {"Spin_Down", 1051, "Spin Down Suspend", 104},
};
// These rows start below the sector field, which ends at 68, and end at 294, inside the XROM frame
// that reaches 307.
constexpr BoxControl kFunctionBoxes[] = {
    {"InitU2U3", 1025, "Init USB2.0 and 3.0", 74},
    {"SetFeature", 1026, "Set Feature", 88},
    {"StorageInit", 1027, "StorageInit", 102},
    {"USBreset", 1028, "USB Reset", 116},
    {"Suspend", 1029, "Suspend", 130},
    {"Quit_Suspend", 1030, "Quit Suspend", 144},
    {"Setup_CMD", 1031, "Setup CMD", 158},
    {"CWBR_X_function", 1032, "CWBR Xfunction", 172},
    {"DoATAPI", 1033, "DoATAPI", 186},
    {"SCSIMD_sense6", 1034, "SCSIMD sense6", 200},
    {"Idle_Loop", 1035, "Idle Loop", 214},
    {"SCSIRW", 1036, "SCSIRW", 228},
    {"U3config", 1037, "U3 get desc config", 242},
    {"GetDescBos", 1038, "GetDesc BOS", 256},
    {"SetU1U2at", 1039, "SetU1U2at", 270},
    {"SCSI_ReadToc", 1040, "SCSI ReadToc", 284},
};
// The "(OLD)" and "(S)" column.
constexpr BoxControl kColumnBoxes[] = {
    {"FW32k", 1176, "FW 32k (OLD)", 24},
    {"FW32k_auto_update", 1180, "Enable Auto FW 32k. Will disable 4k FW feature", 36},
    {"AI-Shield", 1104, "AI Shield (OLD)", 76},
    {"CapacityLED", 1048, "Capacity LED (OLD)", 90},
    {"HD_Lock", 1042, "HD lock (S)", 104},
    {"SATA_Hot_Plug", 1185, "SATA Hot Plug (S)", 118},
    {"CPU30M", 1105, "CPU30MHz (S)", 132},
    {"SATA1.5G", 1107, "SATA 1.5G (S)", 146},
    {"CPUmode", 1124, "CPU Mode (S)", 160},
    {"LED_X", 1052, "LED X mode (S)", 174},
    {"Vir_Rev", 1177, "HDD Buff", 188},
    {"W_MODE", 1178, "W Mode (S)", 202},
    {"HDD_Bite", 1179, "HDD Bite (S)", 216},
};

// The digits pattern also matches an empty text, so a field can be cleared. The validator belongs
// to the edit and is deleted with it.
QLineEdit* makeField(QWidget* parent, Field kind) {
    if (kind == Field::kDigits) {
        auto* edit = new QLineEdit(parent);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    return kind == Field::kDecimal ? new DecimalEdit(parent) : new QLineEdit(parent);
}

// Places controls with x and width in pixels, measured from the font in
// use, and y and height in dialog units as the template has them: text
// widths do not follow the average character width, heights do.
class Placer {
  public:
    Placer(QWidget* parent, const DialogUnits& du) : parent_(parent), du_(du) {}

    // Never below 4 pixels, however small the font.
    int gap() const { return std::max(4, du_.x(4)); }
    int du(int units) const { return du_.x(units); }
    // The width a caption needs in the dialog's font.
    int textWidth(const QString& text) const {
        return parent_->fontMetrics().horizontalAdvance(text) + 2;
    }

    // Mixed units: x and width are pixels, yDu and hDu dialog units. An id of 0 leaves the widget
    // without an object name.
    void place(QWidget* w, int id, int x, int yDu, int width, int hDu) const {
        if (id != 0) {
            w->setObjectName(controlName(id));
        }
        w->setGeometry(x, du_.y(yDu), width, du_.y(hDu));
    }
    QLabel* label(const QString& text, int x, int yDu) const {
        auto* l = new QLabel(text, parent_);
        place(l, 0, x, yDu, textWidth(text), 8);
        setTextColour(l, QColor());
        return l;
    }
    QCheckBox* box(int id, const QString& caption, int x, int yDu, int hDu) const {
        auto* b = new QCheckBox(caption, parent_);
        // The width comes from the size hint, which covers the tick mark as well as the caption.
        place(b, id, x, yDu, b->sizeHint().width(), hDu);
        return b;
    }
    QPushButton* button(int id, const QString& caption, int x, int yDu) const {
        auto* b = new QPushButton(caption, parent_);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // field would then press one of them.
        b->setAutoDefault(false);
        place(b, id, x, yDu, std::max(du(50), b->sizeHint().width()), 14);
        return b;
    }
    QGroupBox* group(const QString& title, int x, int yDu, int right, int hDu) const {
        auto* g = new QGroupBox(title, parent_);
        // A frame is at least as wide as its title plus four gaps, even when its controls end
        // sooner. buildAdvancedGroup repeats this sum and must change with it.
        const int titleRoom = textWidth(title) + 4 * gap();
        place(g, 0, x, yDu, std::max(right - x, titleRoom), hDu);
        g->lower();  // a frame only: the controls stay the dialog's children
        return g;
    }

  private:
    QWidget* parent_;
    // Only a reference: the DialogUnits must outlive the placer, so build declares it before the
    // layout.
    const DialogUnits& du_;
};

// The first pixel past the widget, one more than QRect::right gives.
int rightOf(const QWidget* w) {
    return w->x() + w->width();
}

}  // namespace

AdvancedSettingDialog::AdvancedSettingDialog(platform::IniStore& ini, const std::string& workDir,
                                             const std::string& profileName, std::uint32_t chipCode,
                                             station::NotificationSink* sink, QWidget* parent)
    : QDialog(parent), model_(ini, workDir, profileName, chipCode, sink) {
    setWindowTitle(QStringLiteral("Advanced Setting"));
    // refresh needs the filled maps and the combo box, and wrapInScrollArea needs the finished
    // controls, so build comes first. showWide comes last because it uses content_ and the
    // measured sizes.
    build();
    refresh();
    wrapInScrollArea();
    // Only the left and middle parts until the engineer asks for the rest.
    showWide(false);
}

void AdvancedSettingDialog::wrapInScrollArea() {
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("content"));
    // Only the dialog's direct children are moved; the inner widgets of a control go along with
    // it. The scroll area is created after this loop, or it would be moved into its own content.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The dialog is not on screen yet, so isVisible would be false for all of them. isHidden
        // picks out those hidden on purpose, such as field 1099, which must stay hidden after the
        // move.
        const bool hidden = w->isHidden();
        w->setParent(content_);  // keeps its geometry, but hides it
        w->setVisible(!hidden);
    }
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // The area takes ownership of content_. It is not set to resize its widget, so the content
    // keeps the size that showWide fixes and scroll bars appear when the dialog is smaller.
    area->setWidget(content_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
}

void AdvancedSettingDialog::showWide(bool wide) {
    // The narrow content clips the right part: it is not scrolled to.
    content_->setFixedSize(wide ? wideWidth_ : narrowWidth_, contentHeight_);
    // Runs after setFixedSize, so content_->size() is already the new size.
    resize(fittedToScreen(*this, content_->size()));
}

// The kind travels as an int because Field is local to this source file and the header cannot name
// it. Registering the edit in texts_ is what gets it connected and refreshed; a key used twice
// would leave the earlier edit out of both.
QLineEdit* AdvancedSettingDialog::addField(const std::string& key, int kind) {
    QLineEdit* edit = makeField(this, static_cast<Field>(kind));
    texts_[key] = edit;
    return edit;
}

QCheckBox* AdvancedSettingDialog::addBox(const std::string& key, QCheckBox* box) {
    boxes_[key] = box;
    // clicked comes from the user, not from setChecked, so the refresh below does not call this
    // handler again.
    connect(box, &QCheckBox::clicked, this, [this, key](bool ticked) {
        model_.clickBox(key, ticked);
        // The whole dialog is read again, since the tick shown must be the one the model holds,
        // not the one Qt has just set.
        refresh();
    });
    return box;
}

// The placer and the spacing and field widths every part of the dialog uses,
// measured once in the dialog's font.
struct AdvancedSettingDialog::Layout {
    // Each width is the larger of a dialog-unit size and a sample text with some pixels to spare:
    // field is 40 units or the width of "00000000" plus 8, whichever is more.
    Layout(QWidget* dialog, const DialogUnits& du)
        : at(dialog, du),
          gap(at.gap()),
          margin(at.du(7)),
          inset(at.du(5)),
          field(std::max(at.du(40), at.textWidth(QStringLiteral("00000000")) + 8)),
          cell(std::max(at.du(26), at.textWidth(QStringLiteral("0000")) + 10)),
          digits(std::max(at.du(16), at.textWidth(QStringLiteral("000")) + 8)) {}

    // Where the controls inside a group of the left part start.
    int inner() const { return margin + inset; }

    // Must stay the first member: members are initialised in the order of declaration, and the
    // others are measured with it.
    Placer at;
    int gap;
    int margin;
    int inset;  // from a group's frame to its controls
    int field;
    int cell;
    int digits;
};

// The order of the calls carries the layout. The left parts yield their widest right edge,
// buildAdvancedGroup starts from it and sets narrowWidth_, buildXromGroup starts from that width,
// and the last column starts from the edge it returns.
void AdvancedSettingDialog::build() {
    const DialogUnits du(font());
    const Layout layout(this, du);
    int leftRight = buildProfileLine(layout);  // the left part's right edge
    leftRight = std::max(leftRight, buildMotorGroup(layout));
    leftRight = std::max(leftRight, buildFieldColumns(layout));
    leftRight = std::max(leftRight, buildTables(layout));
    buildAdvancedGroup(layout, leftRight);
    buildOldColumn(layout, buildXromGroup(layout) + layout.gap);

    // Not added to texts_, so refresh never enables it and no edit of it reaches the model.
    auto* unused = new QLineEdit(this);
    layout.at.place(unused, 1099, layout.inner(), 300, layout.at.du(20), 12);
    unused->setEnabled(false);
    unused->hide();

    // Must follow the build steps: it connects what is in texts_ at this moment, and the combo box
    // has to exist.
    connectEdits();
    // Leaves 7 units below the tallest part, the XROM frame, which ends at 5 + 302 = 307.
    contentHeight_ = du.y(314);
}

int AdvancedSettingDialog::buildProfileLine(const Layout& layout) {
    const Placer& at = layout.at;
    // Filled once here and kept out of texts_, so refresh does not touch it.
    auto* profileLine = new QLineEdit(qtText(model_.profileLine()), this);
    profileLine->setReadOnly(true);
    at.place(profileLine, 1006, layout.margin, 7, at.du(150), 12);
    auto* save = at.button(126, QStringLiteral("Save"), rightOf(profileLine) + layout.gap, 5);
    auto* cancel = at.button(1002, QStringLiteral("Cancel"), rightOf(save) + layout.gap, 5);
    // Save goes through onSave and not straight to accept, because a failure has to keep the
    // dialog open.
    connect(save, &QPushButton::clicked, this, &AdvancedSettingDialog::onSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return rightOf(cancel);
}

int AdvancedSettingDialog::buildMotorGroup(const Layout& layout) {
    const Placer& at = layout.at;
    const int inner = layout.inner();
    auto* motor = addBox("Motor_Sleep", at.box(1044, QStringLiteral("Motor Sleep"), inner, 28, 10));
    QLabel* motorCaption = at.label(QStringLiteral("MotorSleep Time (min:sec)"), inner, 44);
    QLineEdit* minutes = addField("Motor_Sleep_Time_min", static_cast<int>(Field::kDigits));
    at.place(minutes, 1007, rightOf(motorCaption) + layout.gap, 42, layout.digits, 12);
    QLabel* colon = at.label(QStringLiteral(":"), rightOf(minutes) + 1, 44);
    QLineEdit* seconds = addField("Motor_Sleep_Time_sec", static_cast<int>(Field::kDigits));
    at.place(seconds, 1010, rightOf(colon) + 1, 42, layout.digits, 12);
    // Placed after its controls, because its width follows from the wider of the two lines inside
    // it.
    QGroupBox* motorGroup = at.group(QString(), layout.margin, 22,
                                     std::max(rightOf(motor), rightOf(seconds)) + layout.inset, 38);

    // The two boxes beside it.
    const int besideMotor = rightOf(motorGroup) + layout.gap;
    QCheckBox* writeProtection =
        addBox("Write_Protection",
               at.box(1322, QStringLiteral("Enable Write Protection"), besideMotor, 26, 10));
    QCheckBox* sector4k =
        addBox("4k_sector", at.box(1046, QStringLiteral("4K Sector Mode"), besideMotor, 42, 10));
    // Both boxes start to the right of the motor frame, so its own edge need not be compared.
    return std::max(rightOf(writeProtection), rightOf(sector4k));
}

int AdvancedSettingDialog::buildFieldColumns(const Layout& layout) {
    const Placer& at = layout.at;
    auto captionedColumn = [&](const auto& rows, int x) {
        // Two passes: the widest caption must be known before the first field is placed, so that
        // all fields of the column line up.
        int captionWidth = 0;
        for (const CaptionedField& row : rows) {
            captionWidth = std::max(captionWidth, at.textWidth(QString::fromLatin1(row.caption)));
        }
        int right = x;
        for (const CaptionedField& row : rows) {
            // A label is 8 units high and a field 12, so 2 units down centres the caption beside
            // its field. The tables below use the same offset.
            at.label(QString::fromLatin1(row.caption), x, row.y + 2);
            QLineEdit* edit = addField(row.field.key, static_cast<int>(row.field.kind));
            at.place(edit, row.field.id, x + captionWidth + layout.gap, row.y, layout.field, 12);
            // All fields of a column share one x and one width, so the last one's edge stands for
            // the column.
            right = rightOf(edit);
        }
        return right;
    };
    const int timingRight = captionedColumn(kTimingFields, layout.inner());
    const int powerRight = captionedColumn(kPowerFields, timingRight + 2 * layout.gap);

    QLabel* hex = at.label(QStringLiteral("H : Hexadecimal"), layout.inner(), 130);
    at.label(QStringLiteral("D : Decimal"), rightOf(hex) + 2 * layout.gap, 130);
    return powerRight;
}

int AdvancedSettingDialog::buildTables(const Layout& layout) {
    // Side by side, each as wide as its widest line.
    const Placer& at = layout.at;
    int tableX = layout.inner();
    int tablesRight = 0;
    for (const Table& t : kTables) {
        QLabel* countCaption = at.label(QString::fromLatin1(t.countCaption), tableX, 145);
        QLineEdit* count = addField(t.count.key, static_cast<int>(t.count.kind));
        at.place(count, t.count.id, rightOf(countCaption) + layout.gap, 143, layout.cell, 12);
        // Room for the one-digit row numbers 1 to 8; more than nine rows would need a wider
        // sample.
        const int numberWidth = at.textWidth(QStringLiteral("8"));
        const int regX = tableX + numberWidth + 2;
        QLabel* header = at.label(QStringLiteral("REG(H)  DATA(H)"), regX, 158);
        // The count line or the header may be wider than the rows, so the table's edge starts from
        // these and grows with the data fields.
        int right = std::max(rightOf(count), rightOf(header));
        for (int row = 0; row < 8; ++row) {
            const int y = kFirstRow + row * kRowStep;
            at.label(QString::number(row + 1), tableX, y + 2);
            const std::string n = std::to_string(row + 1);
            QLineEdit* reg = addField(t.regPrefix + n, static_cast<int>(Field::kAny));
            at.place(reg, t.regId + row, regX, y, layout.cell, 12);
            QLineEdit* data = addField(t.dataPrefix + n, static_cast<int>(Field::kAny));
            at.place(data, t.dataId + row, rightOf(reg) + layout.gap, y, layout.cell, 12);
            right = std::max(right, rightOf(data));
        }
        tablesRight = std::max(tablesRight, right);
        // The next table starts two gaps after this one's widest line, so the tables cannot
        // overlap whatever the font.
        tableX = right + 2 * layout.gap;
    }
    return tablesRight;
}

void AdvancedSettingDialog::buildAdvancedGroup(const Layout& layout, int leftRight) {
    // The middle part; the narrow width ends after it.
    const Placer& at = layout.at;
    const int gap = layout.gap;
    // leftRight is the widest edge of all the left parts, so this group clears each of them.
    const int advancedX = leftRight + 2 * gap;
    int advancedRight = advancedX;
    for (const BoxControl& b : kAdvancedBoxes) {
        QCheckBox* box = addBox(b.key, at.box(b.id, QString::fromLatin1(b.caption),
                                              advancedX + layout.inset, b.y, b.h));
        advancedRight = std::max(advancedRight, rightOf(box));
    }
    // Disabling the frame does not disable the boxes: they are children of the dialog, not of the
    // group, and refresh enables them as the model says.
    at.group(QStringLiteral("Advanced"), advancedX, 22, advancedRight + layout.inset, 98)
        ->setEnabled(false);
    // The frame's real right edge, worked out as Placer::group does: the title can make it wider
    // than the boxes.
    advancedRight = std::max(advancedRight + layout.inset,
                             advancedX + at.textWidth(QStringLiteral("Advanced")) + 4 * gap);
    // With an edge at 430 and a margin of 12 the sum is 442 and the width stays 450; with an edge
    // at 470 it grows to 482.
    narrowWidth_ = std::max(kAdvancedSettingNarrowWidth, advancedRight + layout.margin);
}

int AdvancedSettingDialog::buildXromGroup(const Layout& layout) {
    // The right part, beyond the narrow width, starts with it.
    const Placer& at = layout.at;
    // Starts a gap beyond the narrow width, so the narrow content cuts off this part entirely.
    const int xromX = narrowWidth_ + layout.gap;
    const int xromInner = xromX + layout.inset;
    int xromRight = xromInner;
    auto xromGrow = [&xromRight](const QWidget* w) { xromRight = std::max(xromRight, rightOf(w)); };
    xromGrow(addBox("XROM_enable", at.box(1041, QStringLiteral("XROM Enable"), xromInner, 16, 10)));
    xromGrow(at.label(QStringLiteral("FW write address"), xromInner, 30));
    fwSetupType_ = new QComboBox(this);
    fwSetupType_->addItems(
        {QStringLiteral("0x1000"), QStringLiteral("0x2000"), QStringLiteral("User Define")});
    // Adding items to an empty combo box selects the first one. This clears that choice until
    // refresh shows the model's.
    fwSetupType_->setCurrentIndex(-1);
    at.place(fwSetupType_, 1194, xromInner, 40,
             std::max(at.du(88), fwSetupType_->sizeHint().width()), 12);
    // Replaces the height of 12 units just set with the one the style wants, so the text is not
    // cut.
    fwSetupType_->resize(fwSetupType_->width(), fwSetupType_->sizeHint().height());
    xromGrow(fwSetupType_);
    QLabel* sector = at.label(QStringLiteral("Write Sector"), xromInner, 58);
    QLineEdit* sectorField = addField("FW_sector", static_cast<int>(Field::kDecimal));
    at.place(sectorField, 1008, rightOf(sector) + layout.gap, 56, std::max(at.du(42), layout.field),
             12);
    xromGrow(sectorField);
    for (const BoxControl& b : kFunctionBoxes) {
        xromGrow(addBox(b.key, at.box(b.id, QString::fromLatin1(b.caption), xromInner, b.y, b.h)));
    }
    // The frame comes last, when xromRight holds the edge of the widest control inside it.
    return rightOf(at.group(QStringLiteral("XROM"), xromX, 5, xromRight + layout.inset, 302));
}

void AdvancedSettingDialog::buildOldColumn(const Layout& layout, int columnX) {
    // The chip version, the "(OLD)" and "(S)" boxes and the 32K controls;
    // the wide width ends after them.
    const Placer& at = layout.at;
    int columnRight = columnX;
    // Like the profile line, read from the model once and not part of refresh.
    auto* chipVersion = new QLineEdit(qtText(model_.chipVersionText()), this);
    chipVersion->setReadOnly(true);
    at.place(chipVersion, 1005, columnX, 7, at.du(80), 12);
    for (const BoxControl& b : kColumnBoxes) {
        QCheckBox* box =
            addBox(b.key, at.box(b.id, QString::fromLatin1(b.caption), columnX, b.y, b.h));
        columnRight = std::max(columnRight, rightOf(box));
    }
    // Sits in the space the column's boxes leave between the row at 36, which ends at 46, and the
    // one at 76.
    QLabel* sector32k = at.label(QStringLiteral("Write Sector"), columnX, 60);
    QLineEdit* sector32kField = addField("FW32k_sector", static_cast<int>(Field::kDecimal));
    at.place(sector32kField, 1009, rightOf(sector32k) + layout.gap, 58,
             std::max(at.du(35), layout.field), 12);
    columnRight = std::max({columnRight, rightOf(sector32kField), rightOf(chipVersion)});
    // Counted from the content's left edge, so it includes the narrow part; at least 1000 pixels.
    wideWidth_ = std::max(kAdvancedSettingWideWidth, columnRight + layout.margin);
}

void AdvancedSettingDialog::connectEdits() {
    // textEdited is raised by the user's typing and not by setText, so text written by the program
    // does not come back here. The lambda copies key and edit by name because C++17 cannot capture
    // structured bindings directly.
    for (const auto& [key, edit] : texts_) {
        // The edit's own rule has run by now: take its text, not the signal's.
        connect(edit, &QLineEdit::textEdited, this, [this, key = key, edit = edit] {
            model_.setText(key, stdText(edit->text()));
            refresh();
        });
    }
    // activated reports only a choice made by the user, so an index set by refresh does not reach
    // the model as a new choice.
    connect(fwSetupType_, &QComboBox::activated, this, [this](int index) {
        model_.chooseFwSetupType(index);
        refresh();
    });
}

// Called once at the start and after each change by the user. It walks every registered control,
// so a rule in the model that ties one setting to another needs no code here.
void AdvancedSettingDialog::refresh() {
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

void AdvancedSettingDialog::onSave() {
    // An empty result means saved; otherwise it carries the prompt to show and the key of the
    // field to correct.
    const auto failure = model_.save();
    if (!failure) {
        accept();
        return;
    }
    QMessageBox::warning(this, QApplication::applicationName(), qtText(failure->prompt));
    // at throws std::out_of_range for an unknown key, so each key that save can report must have
    // been registered with addField.
    if (QLineEdit* field = texts_.at(failure->key)) {
        field->setFocus();
        // Selects the whole text, so that typing replaces the rejected value.
        field->selectAll();
    }
}

void AdvancedSettingDialog::keyPressEvent(QKeyEvent* event) {
    // A key that pressFocusedButton does not take goes on to QDialog, which closes the dialog on
    // Escape.
    if (!pressFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

void AdvancedSettingDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    // Other buttons keep the default handling; only the right one switches the width.
    if (event->button() != Qt::RightButton) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    // The scroll area covers the dialog, so the event arrives by being passed up from the widgets
    // under the pointer, with its position mapped to the dialog. Scrolling therefore does not move
    // the corner.
    const QPoint at = event->position().toPoint();
    // In pixels: (9, 9) is inside and (10, 9) is not. A right double-click outside the corner that
    // gets here brings back the narrow width.
    const bool corner = at.x() < 10 && at.y() < 10;
    showWide(corner);
    event->accept();
}

}  // namespace qv::ui
