// SPDX-License-Identifier: Apache-2.0
#include "ui/mp_config_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>

#include "config/station_paths.h"
#include "pages/profile_checks.h"
#include "records/serial_number.h"
#include "station/write_failure.h"
#include "ui/advanced_setting_dialog.h"
#include "ui/config_page_widgets.h"
#include "ui/edit_controls.h"
#include "ui/power_setting_dialog.h"
#include "ui/profile_chooser_box.h"
#include "ui/serial_edit.h"

namespace qv::ui {

namespace {

using Box = pages::MpConfigPageModel::RuleBox;

// The serial types' names, in their numbers' order, as the records name them.
QStringList serialTypeNames() {
    QStringList names;
    for (std::int32_t type = 0; const char* name = records::serialTypeName(type); ++type) {
        names << QString::fromUtf8(name);
    }
    return names;
}

// setChecked raises toggled but not clicked, and the page listens to clicked alone, so a tick set
// from the model is not taken for a user's click.
void showBox(QCheckBox* box, bool ticked, bool enabled) {
    box->setChecked(ticked);
    box->setEnabled(enabled);
}

// START's refusal of the field's text, shown at the field as the operator
// leaves it rather than only at START.
void refuseAtField(QWidget* page, QLineEdit* edit, pages::CheckedField field) {
    QObject::connect(edit, &QLineEdit::editingFinished, page, [edit, field] {
        const char* problem = pages::fieldProblem(field, stdText(edit->text()));
        const QString text = problem != nullptr ? QString::fromUtf8(problem) : QString();
        edit->setToolTip(text);
        edit->setAccessibleDescription(text);
        if (problem != nullptr) {
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit);
        }
    });
}

// A profile that could not be written is said where the operator clicked,
// not only in the execution page's message list.
void showSaveFailure(QWidget* page, const pages::MpConfigPageModel& model) {
    if (!model.saveFailure().empty()) {
        QMessageBox::warning(page, page->windowTitle(), qtText(model.saveFailure()));
    }
}

}  // namespace

MpConfigPage::MpConfigPage(pages::MpConfigPageModel& model, platform::IniStore& ini,
                           QWidget* parent)
    : QWidget(parent), model_(model), ini_(ini) {
    setWindowTitle(QString::fromLatin1(kMpConfigPageTitle));
    build();
    connectControls();
    refuseAtField(this, reversion_, pages::CheckedField::kReversion);
    refuseAtField(this, vid_, pages::CheckedField::kVid);
    refuseAtField(this, pid_, pages::CheckedField::kPid);
    pressFocusedButtonOnEnter(*this);
    refresh();
}

void MpConfigPage::build() {
    const DialogUnits du(font());
    buildChipGroup(du);
    buildVerifyGroup(du);
    buildPaths(du);
    buildMainGroup(du);
    buildButtons(du);
    // The disk and performance controls: hidden, laid out below the page.
    QList<QWidget*> hidden = buildDiskControls(du);
    hidden << buildPerformanceControls(du);
    for (QWidget* w : hidden) {
        w->hide();
    }
    setMinimumSize(du.x(520), du.y(270));
}

void MpConfigPage::buildChipGroup(const DialogUnits& du) {
    QWidget* p = this;
    makeGroup(p, du, QString(), 10, 6, 316, 122);
    updateChip_ = makeCheckBox(p, du, 1242, QStringLiteral("Update Chip"), 12, 12, 55, 10);
    makeLabel(p, du, 0, QStringLiteral("Setup Type"), 23, 28, 49, 8);
    setupType_ = makeList(p, du, 1200,
                          {QStringLiteral("Update Setting"), QStringLiteral("Update Setting & FW")},
                          77, 26, 138, 30);
    makeLabel(p, du, 0, QStringLiteral("SPI Flash Size"), 220, 28, 50, 8);
    spiSize_ =
        makeList(p, du, 1022,
                 {QStringLiteral("1M bits"), QStringLiteral("2M bits"), QStringLiteral("4M bits"),
                  QStringLiteral("512K bits"), QStringLiteral("4M Byte")},
                 274, 26, 40, 30);
    manufacturerLabel_ = makeLabel(p, du, 1267, QStringLiteral("Manufactory (8)"), 17, 48, 55, 8);
    manufacturer_ = new QLineEdit(p);
    place(manufacturer_, du, 1007, 77, 46, 138, 14);
    manufacturer_->setMaxLength(static_cast<int>(config::kVendorTextLimit));
    makeLabel(p, du, 0, QStringLiteral("Reversion (4)"), 226, 48, 44, 8);
    reversion_ = new QLineEdit(p);
    place(reversion_, du, 1172, 274, 46, 40, 14);
    reversion_->setMaxLength(static_cast<int>(config::kIdTextLimit));
    productLabel_ = makeLabel(p, du, 1268, QStringLiteral("Product (16)"), 22, 68, 50, 8);
    product_ = new QLineEdit(p);
    place(product_, du, 1229, 77, 66, 138, 14);
    product_->setMaxLength(static_cast<int>(config::kVendorTextLimit));
    makeLabel(p, du, 0, QStringLiteral("VID (4)"), 240, 68, 30, 8);
    vid_ = new HexEdit(p);
    place(vid_, du, 1227, 274, 66, 40, 14);
    vid_->setMaxLength(static_cast<int>(config::kIdTextLimit));
    makeLabel(p, du, 0, QStringLiteral("SN Type"), 40, 88, 32, 8);
    serialType_ = makeList(p, du, 1101, serialTypeNames(), 77, 86, 138, 30);
    makeLabel(p, du, 0, QStringLiteral("PID (4)"), 240, 88, 30, 8);
    pid_ = new HexEdit(p);
    place(pid_, du, 1228, 274, 86, 40, 14);
    pid_->setMaxLength(static_cast<int>(config::kIdTextLimit));
    serialLabel_ = makeLabel(p, du, 1286, QStringLiteral("Serial Number"), 16, 108, 56, 8);
    serialText_ = new SerialEdit(p);
    place(serialText_, du, 1253, 77, 106, 138, 14);
    serialLength_ = makeLabel(p, du, 1270, QStringLiteral("0"), 220, 108, 8, 8, QColor());
    makeLabel(p, du, 0, QStringLiteral("Range"), 246, 108, 22, 8);
    range_ = makeNumberEdit(p, du, 1317, 274, 106, 40, 14);
}

void MpConfigPage::buildVerifyGroup(const DialogUnits& du) {
    QWidget* p = this;
    makeGroup(p, du, QString(), 10, 136, 316, 37);
    verifyChip_ = makeCheckBox(p, du, 1249, QStringLiteral("Verify Chip"), 12, 142, 48, 10);
    verifyProduct_ = makeCheckBox(p, du, 1028, QStringLiteral("Product"), 67, 143, 41, 10);
    verifyProduct_->hide();
    verifyManufacturer_ =
        makeCheckBox(p, du, 1027, QStringLiteral("Manufactory"), 117, 143, 56, 10);
    verifyManufacturer_->hide();
    verifyVid_ = makeCheckBox(p, du, 1251, QStringLiteral("VID"), 27, 158, 27, 10);
    verifyPid_ = makeCheckBox(p, du, 1252, QStringLiteral("PID"), 77, 158, 27, 10);
    verifySn_ = makeCheckBox(p, du, 1029, QStringLiteral("SN"), 123, 158, 25, 10);
    verifyReversion_ = makeCheckBox(p, du, 1031, QStringLiteral("Reversion"), 171, 158, 46, 10);
    verifyFw_ = makeCheckBox(p, du, 1030, QStringLiteral("FW"), 234, 158, 27, 10);
    verifySetting_ = makeCheckBox(p, du, 1032, QStringLiteral("Setting"), 271, 158, 36, 10);
}

void MpConfigPage::buildPaths(const DialogUnits& du) {
    QWidget* p = this;
    makeLabel(p, du, 0, QStringLiteral("FW File Path"), 13, 184, 43, 8);
    fwPath_ = new PathField(p);
    place(fwPath_, du, 1198, 65, 182, 415, 12);
    setTextColour(fwPath_, kPathColour);
    fwChooser_ = makeButton(p, du, 105, QStringLiteral("..."), 483, 182, 28, 12);
    makeLabel(p, du, 0, QStringLiteral("ISO File Path"), 13, 202, 43, 8)->hide();
    isoPath_ = new PathField(p);
    place(isoPath_, du, 1199, 65, 200, 415, 12);
    setTextColour(isoPath_, kPathColour);
    isoPath_->hide();
    isoChooser_ = makeButton(p, du, 106, QStringLiteral("..."), 483, 200, 28, 12);
    isoChooser_->hide();
}

void MpConfigPage::buildMainGroup(const DialogUnits& du) {
    QWidget* p = this;
    makeGroup(p, du, QStringLiteral("M A I N"), 344, 6, 165, 80);
    makeLabel(p, du, 0, QStringLiteral("Profile"), 374, 19, 22, 8);
    profiles_ = new ProfileChooserBox(QString::fromLatin1(config::kProfileFolderName), p);
    place(profiles_, du, 107, 405, 17, 95, 30);
    profiles_->resize(profiles_->width(), profiles_->sizeHint().height());
    makeLabel(p, du, 0, QStringLiteral("Log File Name"), 352, 35, 46, 8);
    logNaming_ = makeList(p, du, 1254, {QStringLiteral("By Date"), QStringLiteral("By SN")}, 405,
                          33, 95, 30);
    makeLabel(p, du, 0, QStringLiteral("Log Format"), 350, 51, 46, 8);
    logFormat_ =
        makeList(p, du, 1287,
                 {QStringLiteral("Default"), QStringLiteral("Type 01"), QStringLiteral("Type 02")},
                 405, 49, 95, 30);
    makeLabel(p, du, 0, QStringLiteral("Product String"), 346, 67, 51, 8);
    productString_ = new QLineEdit(p);
    place(productString_, du, 1279, 405, 65, 95, 14);
    makeGroup(p, du, QString(), 344, 88, 166, 24);
    makeLabel(p, du, 0, QStringLiteral("Driver Strength"), 350, 97, 50, 8);
    driverPower_ = makeList(
        p, du, 1020,
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, 405,
        95, 95, 30);
}

void MpConfigPage::buildButtons(const DialogUnits& du) {
    QWidget* p = this;
    save_ = makeButton(p, du, 109, QStringLiteral("Save"), 462, 220, 50, 20);
    saveAs_ = makeButton(p, du, 1290, QStringLiteral("Save As"), 348, 220, 50, 20);
    delete_ = makeButton(p, du, 110, QStringLiteral("Delete"), 406, 220, 50, 20);
    setting_ = makeButton(p, du, 120, QStringLiteral("Setting"), 462, 245, 50, 20);
    power_ = makeButton(p, du, 1295, QStringLiteral("Power"), 406, 245, 50, 20);
    power_->hide();
}

// The disk controls and their captions, for the caller to hide.
QList<QWidget*> MpConfigPage::buildDiskControls(const DialogUnits& du) {
    QWidget* p = this;
    QList<QWidget*> hidden;
    diskOperation_ = makeCheckBox(p, du, 104, QStringLiteral("Disk Operation"), 12, 272, 62, 10);
    format_ =
        makeCheckBox(p, du, 103, QStringLiteral("Initialize Disk and Format"), 26, 286, 101, 10);
    gpt_ = makeCheckBox(p, du, 1128, QStringLiteral("Use GPT (Default MBR)"), 40, 300, 92, 10);
    fat32_ = makeCheckBox(p, du, 1127, QStringLiteral("Use FAT32 (Default NTFS)"), 40, 314, 96, 10);
    hidden << makeLabel(p, du, 0, QStringLiteral("Volume Label"), 40, 330, 42, 8);
    diskLabel_ = new QLineEdit(p);
    place(diskLabel_, du, 1224, 84, 328, 60, 12);
    copyFile_ = makeCheckBox(p, du, 1277, QStringLiteral("Copy File To Disk"), 26, 344, 70, 10);
    hidden << makeLabel(p, du, 0, QStringLiteral("Copy File Path"), 100, 346, 48, 8);
    copyPath_ = new QLineEdit(p);
    copyPath_->setReadOnly(true);
    place(copyPath_, du, 1201, 150, 344, 68, 12);
    setTextColour(copyPath_, kPathColour);
    copyChooser_ = makeButton(p, du, 108, QStringLiteral("..."), 222, 344, 28, 12);
    vodd_ = makeCheckBox(p, du, 1141, QStringLiteral("Virtual ODD"), 26, 358, 51, 10);
    hidden << makeLabel(p, du, 0, QStringLiteral("VODD Size (MB)"), 84, 360, 60, 8);
    voddSize_ = makeNumberEdit(p, du, 1142, 148, 358, 40, 12);
    hidden << makeLabel(p, du, 0, QStringLiteral("Buffer Size (MB)"), 196, 360, 60, 8);
    diskBuffer_ = makeNumberEdit(p, du, 1173, 260, 358, 40, 12);
    hidden << diskOperation_ << format_ << gpt_ << fat32_ << diskLabel_ << copyFile_ << copyPath_
           << copyChooser_ << vodd_ << voddSize_ << diskBuffer_;
    return hidden;
}

// The disk performance controls and their captions, for the caller to hide.
QList<QWidget*> MpConfigPage::buildPerformanceControls(const DialogUnits& du) {
    QWidget* p = this;
    QList<QWidget*> hidden;
    diskPerformance_ =
        makeCheckBox(p, du, 1238, QStringLiteral("Test Disk Performance"), 235, 272, 83, 10);
    usbType_ = makeList(p, du, 1264, {QStringLiteral("USB2.0"), QStringLiteral("USB3.0")}, 235, 284,
                        58, 30);
    hidden << makeLabel(p, du, 0, QStringLiteral("Read Minimum"), 235, 316, 46, 8);
    readMinimum_ = makeNumberEdit(p, du, 1255, 283, 314, 30, 12);
    hidden << makeLabel(p, du, 0, QStringLiteral("Data Size (MB)"), 317, 316, 48, 8);
    readSize_ = makeNumberEdit(p, du, 1265, 367, 314, 30, 12);
    recommendedRead_ = makeLabel(p, du, 1266, QString(), 401, 316, 74, 8, kRecommendColour);
    hidden << makeLabel(p, du, 0, QStringLiteral("Write Minimum"), 235, 330, 46, 8);
    writeMinimum_ = makeNumberEdit(p, du, 1256, 283, 328, 30, 12);
    hidden << makeLabel(p, du, 0, QStringLiteral("Data Size (MB)"), 317, 330, 48, 8);
    writeSize_ = makeNumberEdit(p, du, 1263, 367, 328, 30, 12);
    recommendedWrite_ = makeLabel(p, du, 1269, QString(), 401, 330, 74, 8, kRecommendColour);
    hidden << makeLabel(p, du, 0, QStringLiteral("Max U2 Power"), 380, 283, 48, 8);
    maxU2Power_ = new QLineEdit(p);
    place(maxU2Power_, du, 1324, 431, 281, 40, 14);
    hidden << makeLabel(p, du, 0, QStringLiteral("Max U3 Power"), 380, 299, 48, 8);
    maxU3Power_ = new QLineEdit(p);
    place(maxU3Power_, du, 1323, 431, 297, 40, 14);
    hidden << diskPerformance_ << usbType_ << readMinimum_ << readSize_ << recommendedRead_
           << writeMinimum_ << writeSize_ << recommendedWrite_ << maxU2Power_ << maxU3Power_;
    return hidden;
}

void MpConfigPage::connectControls() {
    connectBoxes();
    connectLists();
    connectEdits();
    connectButtons();
}

void MpConfigPage::connectBoxes() {
    const auto onRuleBox = [this](QCheckBox* box, Box rule) {
        connect(box, &QCheckBox::clicked, this,
                [this, rule](bool ticked) { act([&] { model_.clickRuleBox(rule, ticked); }); });
    };
    const auto onBox = [this](QCheckBox* box, bool config::MpProfile::*field) {
        connect(box, &QCheckBox::clicked, this,
                [this, field](bool ticked) { act([&] { model_.values().*field = ticked; }); });
    };
    onRuleBox(updateChip_, Box::kUpdateChip);
    onRuleBox(verifyChip_, Box::kVerifyChip);
    onRuleBox(diskOperation_, Box::kDiskOperation);
    onRuleBox(format_, Box::kFormat);
    onRuleBox(vodd_, Box::kVirtualOdd);
    onRuleBox(diskPerformance_, Box::kDiskPerformance);
    onBox(verifyProduct_, &config::MpProfile::verifyProduct);
    onBox(verifyManufacturer_, &config::MpProfile::verifyManufacturer);
    onBox(verifyVid_, &config::MpProfile::verifyVid);
    onBox(verifyPid_, &config::MpProfile::verifyPid);
    onBox(verifySn_, &config::MpProfile::verifySn);
    onBox(verifyReversion_, &config::MpProfile::verifyReversion);
    onBox(verifyFw_, &config::MpProfile::verifyFw);
    onBox(verifySetting_, &config::MpProfile::verifySetting);
    onBox(gpt_, &config::MpProfile::gpt);
    onBox(fat32_, &config::MpProfile::fat32);
    onBox(copyFile_, &config::MpProfile::copyFile);
}

void MpConfigPage::connectLists() {
    const auto onList = [this](QComboBox* list, auto apply) {
        connect(list, &QComboBox::activated, this,
                [this, apply](int index) { act([&] { apply(index); }); });
    };
    // The model's values live as long as the model.
    config::MpProfile* v = &model_.values();
    onList(profiles_, [this](int i) { model_.chooseProfile(i); });
    onList(setupType_, [this](int i) { model_.chooseSetupType(i); });
    onList(serialType_, [this](int i) { model_.chooseSerialType(i); });
    onList(usbType_, [this](int i) { model_.chooseUsbType(i); });
    onList(spiSize_, [v](int i) { v->spiSize = i; });
    onList(logNaming_, [v](int i) { v->logNaming = i; });
    onList(logFormat_, [v](int i) { v->logFormat = i; });
    onList(driverPower_, [v](int i) { v->driverPower = i; });
}

void MpConfigPage::connectEdits() {
    const auto onEdit = [this](QLineEdit* edit, auto apply) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit, apply] { act([&] { apply(stdText(edit->text())); }); });
    };
    const auto onNumber = [this](QLineEdit* edit, std::int32_t& (*field)(config::MpProfile&)) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit, field] { act([&] { field(model_.values()) = numberOf(edit); }); });
    };
    // The model's values live as long as the model.
    config::MpProfile* v = &model_.values();
    onEdit(manufacturer_, [v](std::string t) { v->manufacturer = std::move(t); });
    onEdit(product_, [v](std::string t) { v->product = std::move(t); });
    onEdit(reversion_, [v](std::string t) { v->reversion = std::move(t); });
    onEdit(vid_, [v](std::string t) { v->vid = std::move(t); });
    onEdit(pid_, [v](std::string t) { v->pid = std::move(t); });
    onEdit(productString_, [v](std::string t) { v->productString = std::move(t); });
    onEdit(diskLabel_, [v](std::string t) { v->diskLabel = std::move(t); });
    onEdit(maxU2Power_, [v](std::string t) { v->maxU2Power = std::move(t); });
    onEdit(maxU3Power_, [v](std::string t) { v->maxU3Power = std::move(t); });
    connect(serialText_, &SerialEdit::serialEdited, this,
            [this](const QString& text) { act([&] { model_.editSerialText(stdText(text)); }); });

    onNumber(range_, [](config::MpProfile& p) -> std::int32_t& { return p.serialRange; });
    onNumber(voddSize_, [](config::MpProfile& p) -> std::int32_t& { return p.voddSize; });
    onNumber(diskBuffer_, [](config::MpProfile& p) -> std::int32_t& { return p.diskBuffer; });
    onNumber(readMinimum_, [](config::MpProfile& p) -> std::int32_t& { return p.readMinimum; });
    onNumber(writeMinimum_, [](config::MpProfile& p) -> std::int32_t& { return p.writeMinimum; });
    onNumber(readSize_, [](config::MpProfile& p) -> std::int32_t& { return p.readSize; });
    onNumber(writeSize_, [](config::MpProfile& p) -> std::int32_t& { return p.writeSize; });
}

void MpConfigPage::connectButtons() {
    connect(save_, &QPushButton::clicked, this, [this] {
        act([this] { model_.save(); });
        showSaveFailure(this, model_);
    });
    connect(saveAs_, &QPushButton::clicked, this, &MpConfigPage::onSaveAs);
    connect(delete_, &QPushButton::clicked, this,
            [this] { act([this] { model_.deleteProfile(); }); });
    connect(setting_, &QPushButton::clicked, this, &MpConfigPage::onSetting);
    connect(power_, &QPushButton::clicked, this, &MpConfigPage::onPower);
    for (auto [button, id] :
         {std::pair{fwChooser_, 105}, std::pair{isoChooser_, 106}, std::pair{copyChooser_, 108}}) {
        connect(button, &QPushButton::clicked, this, [this, id = id] { chooseFile(id); });
    }
}

void MpConfigPage::onSaveAs() {
    const QString folder = qtText(config::folderIn(model_.workDir(), config::kProfileFolderName));
    const QString chosen =
        askFileName(this, true, folder, QStringLiteral("*.ini"),
                    {QStringLiteral("Initialization Files (*.ini)")}, QStringLiteral("ini"));
    if (!chosen.isEmpty()) {
        act([&] { model_.saveAs(stdText(chosen)); });
        showSaveFailure(this, model_);
    }
}

// The model decides first whether the dialog may open. When it does, exec blocks until the dialog
// closes, and only then is the model told with advancedSettingClosed, so the two model calls stay
// paired. refresh runs in both cases, which also shows whatever a refused opening changed.
void MpConfigPage::onSetting() {
    if (model_.openAdvancedSetting()) {
        AdvancedSettingDialog dialog(ini_, model_.workDir(), model_.currentProfileName(),
                                     model_.chipCode(), &model_.sink(), this);
        dialog.exec();
        model_.advancedSettingClosed();
    }
    refresh();
}

void MpConfigPage::onPower() {
    const std::string path = model_.currentProfilePath();
    PowerSettingDialog dialog(ini_, path, station::pathInWorkDir(model_.workDir(), path),
                              &model_.sink(), this);
    dialog.exec();
}

// The button's number selects the file filter and the model method that takes the path. An empty
// result leaves the model untouched. These calls do not go through act, so refresh is called once
// at the end, for a cancelled choice and an unknown number as well.
void MpConfigPage::chooseFile(int buttonId) {
    const QString workDir = qtText(model_.workDir());
    const QString allFiles = QStringLiteral("All Files (*)");
    QString chosen;
    switch (buttonId) {
        case 105:
            chosen = askFileName(this, false, workDir, QStringLiteral("*.bin"),
                                 {QStringLiteral("Binary Files (*.bin)"), allFiles});
            if (!chosen.isEmpty()) {
                model_.chooseFirmwareFile(stdText(chosen));
            }
            break;
        case 106:
            chosen = askFileName(this, false, workDir, QStringLiteral("*.iso"),
                                 {QStringLiteral("ISO Files (*.iso)"), allFiles});
            if (!chosen.isEmpty()) {
                model_.chooseImageFile(stdText(chosen));
            }
            break;
        case 108:
            chosen = askFileName(this, false, workDir, QStringLiteral("*.bin"), {allFiles});
            if (!chosen.isEmpty()) {
                model_.chooseCopyFile(stdText(chosen));
            }
            break;
        default:
            break;
    }
    refresh();
}

void MpConfigPage::refresh() {
    const config::MpProfile& v = model_.values();
    const pages::MpPageStates& s = model_.states();
    showChooser(profiles_, model_.chooser());
    showChipGroup(v, s);
    showVerifyGroup(v, s);
    showPathsAndMain(v, s);
    for (QPushButton* button : {saveAs_, delete_, setting_}) {
        button->setVisible(s.engineeringButtons);
        button->setEnabled(s.engineeringButtons);
    }
    showDiskControls(v, s);
}

void MpConfigPage::showChipGroup(const config::MpProfile& v, const pages::MpPageStates& s) {
    showBox(updateChip_, v.chipOperation, true);
    showSelection(setupType_, v.setup);
    setupType_->setEnabled(s.setupType);
    showSelection(spiSize_, v.spiSize);
    spiSize_->setEnabled(s.spiSize);
    manufacturerLabel_->setText(qtText(s.manufacturerLabel));
    showText(manufacturer_, v.manufacturer);
    manufacturer_->setEnabled(s.manufacturer);
    showText(reversion_, v.reversion);
    reversion_->setEnabled(s.reversion);
    productLabel_->setText(qtText(s.productLabel));
    showText(product_, v.product);
    product_->setEnabled(s.product);
    showText(vid_, v.vid);
    vid_->setEnabled(s.vid);
    showSelection(serialType_, v.serialType);
    serialType_->setEnabled(s.serialType);
    showText(pid_, v.pid);
    pid_->setEnabled(s.pid);
    serialLabel_->setText(qtText(s.serialLabel));
    serialText_->setMode(s.serialMode);
    showText(serialText_, v.serialText);
    serialText_->setEnabled(s.serialText);
    serialLength_->setText(qtText(s.serialLengthLabel));
    showNumber(range_, v.serialRange);
    range_->setEnabled(s.range);
}

void MpConfigPage::showVerifyGroup(const config::MpProfile& v, const pages::MpPageStates& s) {
    showBox(verifyChip_, v.verifyChip, true);
    showBox(verifyProduct_, v.verifyProduct, s.verifyItems);
    showBox(verifyManufacturer_, v.verifyManufacturer, s.verifyItems);
    showBox(verifyVid_, v.verifyVid, s.verifyItems);
    showBox(verifyPid_, v.verifyPid, s.verifyItems);
    showBox(verifySn_, v.verifySn, s.verifyItems);
    showBox(verifyReversion_, v.verifyReversion, s.verifyItems);
    showBox(verifyFw_, v.verifyFw, s.verifyItems);
    showBox(verifySetting_, v.verifySetting, s.verifyItems);
}

void MpConfigPage::showPathsAndMain(const config::MpProfile& v, const pages::MpPageStates& s) {
    if (fwPath_->text() != qtText(v.fwPath)) {
        fwPath_->setTailText(qtText(v.fwPath));
    }
    fwChooser_->setEnabled(s.fwChooser);
    if (isoPath_->text() != qtText(v.isoPath)) {
        isoPath_->setTailText(qtText(v.isoPath));
    }
    isoChooser_->setEnabled(s.isoChooser);

    showSelection(logNaming_, v.logNaming);
    showSelection(logFormat_, v.logFormat);
    showText(productString_, v.productString);
    showSelection(driverPower_, v.driverPower);
}

void MpConfigPage::showDiskControls(const config::MpProfile& v, const pages::MpPageStates& s) {
    showBox(diskOperation_, v.diskOperation, true);
    showBox(format_, v.format, s.format);
    showBox(gpt_, v.gpt, s.gpt);
    showBox(fat32_, v.fat32, s.fat32);
    showText(diskLabel_, v.diskLabel);
    diskLabel_->setEnabled(s.diskLabel);
    showBox(copyFile_, v.copyFile, s.copyFile);
    showText(copyPath_, v.copyPath);
    showBox(vodd_, v.vodd, s.vodd);
    showNumber(voddSize_, v.voddSize);
    voddSize_->setEnabled(s.voddSize);
    showNumber(diskBuffer_, v.diskBuffer);
    diskBuffer_->setEnabled(s.diskBuffer);
    showBox(diskPerformance_, v.diskPerformance, true);
    showSelection(usbType_, v.usbType);
    usbType_->setEnabled(s.usbType);
    for (auto [edit, value] :
         {std::pair{readMinimum_, v.readMinimum}, std::pair{writeMinimum_, v.writeMinimum},
          std::pair{readSize_, v.readSize}, std::pair{writeSize_, v.writeSize}}) {
        showNumber(edit, value);
        edit->setEnabled(s.thresholds);
    }
    recommendedRead_->setText(qtText(s.recommendedReadLabel));
    recommendedWrite_->setText(qtText(s.recommendedWriteLabel));
    showText(maxU2Power_, v.maxU2Power);
    showText(maxU3Power_, v.maxU3Power);
}

}  // namespace qv::ui
