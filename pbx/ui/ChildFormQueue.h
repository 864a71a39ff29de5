// "Command Queues": the modem queue and the active terminal's queue side by
// side, following the drivers while the window is open, with Delete and Clear
// for each. The first row cannot be deleted while its driver works on it.
// Main thread only.
#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QTreeWidget;

namespace pbx {

class TCDM;
class TCommandDrivers;
class TTreeQueueView;

class TChildFormQueue : public QWidget {
  Q_OBJECT
 public:
  explicit TChildFormQueue(TCommandDrivers& drivers, QWidget* parent = nullptr);
  ~TChildFormQueue() override;

  QTreeWidget* ModemView() const { return lvModem_; }
  QTreeWidget* TerminalView() const { return lvTerm_; }
  // Follows selections and the drivers' stages.
  void UpdateActions();

 private:
  void Delete(TCDM* driver, QTreeWidget* view);
  bool CanDelete(const TCDM* driver, const QTreeWidget* view) const;

  TCommandDrivers& drivers_;
  TCDM* terminal_ = nullptr;  // the active terminal when the window opened
  QTreeWidget* lvModem_ = nullptr;
  QTreeWidget* lvTerm_ = nullptr;
  std::unique_ptr<TTreeQueueView> modemView_;
  std::unique_ptr<TTreeQueueView> termView_;
  QAction* aDeleteModem_ = nullptr;
  QAction* aClearModem_ = nullptr;
  QAction* aDeleteTerm_ = nullptr;
  QAction* aClearTerm_ = nullptr;
};

}  // namespace pbx
