// The archives window TChildFormArchives: the history of archives kept in
// ARCHIVE, and the actions that create, comment, delete and import archives
// through the archives module. The window shows and asks; TADM does the work.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "archive/ADM.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;

namespace runtime {
class IOperatorQuestions;
}

namespace archive {

class TArchivesModel;

// What the window needs and does not own; all must outlive it.
struct TArchivesWindowLinks {
  TADM& adm;
  runtime::IOperatorQuestions& questions;
  std::function<bool()> isReporter;  // the program role
  std::function<int()> accessLevel;  // 0 locked, 1 user, 2 administrator
};

class TChildFormArchives final : public QWidget {
 public:
  explicit TChildFormArchives(TArchivesWindowLinks links, QWidget* parent = nullptr);
  ~TChildFormArchives() override;

  // The "Archives" menu with the four actions, for the main window's menu bar.
  QMenu* Menu() const { return menu_; }
  // Reloads the list and selects the row with that identity (when given).
  void Refresh(const std::optional<std::string>& select = std::nullopt);
  // The identity of the selected row.
  std::optional<std::string> SelectedChecksum() const;
  // Removes the import action below the administrator level and sets the
  // actions' enabled state; call when the access level or the role changes.
  void UpdateActions();

 private:
  enum class TEditMode { kNone, kNew, kEdit };
  const TArchiveRow* SelectedRow() const;
  void StartNew();
  void StartEdit();
  void DeleteRecord();
  void ImportArchive();
  void Post();
  void Cancel();
  void DatesChanged();
  void ShowEditPanel(bool show);

  TArchivesWindowLinks links_;
  std::unique_ptr<TArchivesModel> model_;
  QWidget* frame_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* menu_ = nullptr;
  QTableView* grid_ = nullptr;
  QAction* aNew_ = nullptr;
  QAction* aEdit_ = nullptr;
  QAction* aDelete_ = nullptr;
  QAction* aImport_ = nullptr;
  QWidget* editPanel_ = nullptr;
  QDateEdit* fromDate_ = nullptr;
  QDateEdit* toDate_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QPushButton* post_ = nullptr;
  QPushButton* cancel_ = nullptr;
  TEditMode mode_ = TEditMode::kNone;
  std::string lastIntervalText_;
};

}  // namespace archive
