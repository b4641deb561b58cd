// SPDX-License-Identifier: Apache-2.0
#pragma once
// BarcodeDialog: asks the barcode of one device and checks it against the
// profile's pattern (length, then "*"-pattern). Escape does nothing (a
// scanner may send it); a refusal shows its message and counts as an abort
// (expectedLength 0). The close box aborts too and asks the station to end.
// The refusal of the device's previous barcode (taken by another device)
// is shown above the box.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace qv::ui {

class HexEdit;

class BarcodeDialog : public QDialog {
    Q_OBJECT
  public:
    BarcodeDialog(int deviceNumber, QString pattern, QWidget* parent = nullptr,
                  const QString& previousRefusal = {});
    int expectedLength() const { return expectedLength_; }
    QString barcode() const { return barcode_; }
    // A volume came or went: close as confirmed without checks; the caller
    // sees an abort.
    void closeFromOutside();
    // The close box was used: the station is to end.
    bool closeRequested() const { return closeRequested_; }
    // Message of the last refusal ("" when none), also shown in a box.
    const QString& refusal() const { return refusal_; }
    // Tests turn the refusal message box off.
    void setShowRefusalBox(bool on) { showRefusalBox_ = on; }

  public Q_SLOTS:
    void accept() override;
    void reject() override {}  // Escape is ignored

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString pattern_;
    QString barcode_;
    QString refusal_;
    int expectedLength_;
    bool showRefusalBox_ = true;
    bool closeRequested_ = false;
    HexEdit* edit_;
    QPushButton* abort_;
};

}  // namespace qv::ui
