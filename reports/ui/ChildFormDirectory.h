// The directory windows: the groups panel on the left and the extensions
// (TChildFormExtensions) or PIN codes (TChildFormCodes) of the selected group
// on the right. A window owns its transaction ("read_committed",
// "rec_version", "nowait"), its tables and its editors; it commits when it
// closes. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

#include "reports/Directory.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;

namespace runtime {
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace reports {

class TDirectoryQuestions;
class TFrameExtsCodesModifier;
class TFrameGroupsModifier;

// What a directory window needs from the program.
struct TDirectoryServices {
  db::TDatabase& database;                  // the main connection
  runtime::TOperatorMessages& messages;     // live log and progress texts
  runtime::IOperatorQuestions& questions;   // message boxes
  TScheduleLimitCheck scheduleLimitCheck;   // limit management's ScheduleLimitCheck
  int accessLevel = kAdministrator;
};

class TChildFormDirectory : public QWidget {
  Q_OBJECT
 public:
  // Opens the tables; throws db::TDbError when they cannot be read.
  TChildFormDirectory(const TDirectoryServices& services, TDirectoryKind kind, QWidget* parent = nullptr);
  ~TChildFormDirectory() override;

  TFrameExtsCodesModifier* Codes() const { return codesFrame_; }
  TFrameGroupsModifier* Groups() const { return groupsFrame_; }
  // "Extensions" / "PIN codes": the list's and the groups' commands, and
  // "Move to Group" for the keyboard.
  QMenu* WindowMenu() const { return menu_; }
  // Moves the current code to the named group (the menu command).
  bool MoveCurrentTo(const QString& group);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FollowGroup();
  void BuildMoveMenu();

  TDirectoryServices services_;
  TDirectoryKind kind_;
  db::TTransaction transaction_;
  std::unique_ptr<TDirectoryQuestions> questions_;  // the editors' questions, translated
  std::unique_ptr<TDataSetTable> groupsTable_;
  std::unique_ptr<TDataSetTable> codesTable_;
  std::unique_ptr<TGroupsEditor> groups_;
  std::unique_ptr<TExtsCodesEditor> codes_;
  QSplitter* splitter_ = nullptr;
  TFrameGroupsModifier* groupsFrame_ = nullptr;
  TFrameExtsCodesModifier* codesFrame_ = nullptr;
  QMenu* menu_ = nullptr;
  QMenu* moveMenu_ = nullptr;
  QLineEdit* search_ = nullptr;
};

class TChildFormExtensions : public TChildFormDirectory {
  Q_OBJECT
 public:
  explicit TChildFormExtensions(const TDirectoryServices& services, QWidget* parent = nullptr)
      : TChildFormDirectory(services, TDirectoryKind::kExtensions, parent) {
    setObjectName("TChildFormExtensions");
  }
};

class TChildFormCodes : public TChildFormDirectory {
  Q_OBJECT
 public:
  explicit TChildFormCodes(const TDirectoryServices& services, QWidget* parent = nullptr)
      : TChildFormDirectory(services, TDirectoryKind::kPinCodes, parent) {
    setObjectName("TChildFormCodes");
  }
};

}  // namespace reports
