// The user's manual inside the program: the installed HTML pages in a
// browser pane, their index (every page by its title) and a search over
// their text. "Open in browser" hands the page shown to the system's
// browser, as the program always could.
#pragma once

#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace app::ui {

class THelpWindow final : public QWidget {
  Q_OBJECT
 public:
  // index: the manual's first page (help/index.html). openExternally opens a
  // file in the system's browser (errors are its own to report).
  THelpWindow(std::filesystem::path index, std::function<void(const std::string& file)> openExternally,
              QWidget* parent = nullptr);

  // Shows a page of the manual by its file name ("tariffs.html"); false when there is none.
  bool ShowPage(const QString& fileName);
  // The pages whose text holds every word of query (case ignored), in index order.
  QStringList Search(const QString& query) const;
  QTextBrowser* Browser() const { return browser_; }

 private:
  struct TPage {
    QString file, title, text;  // text: without tags, for the search
  };
  void LoadPages();
  void ShowResults();

  std::filesystem::path folder_;
  QString indexFile_;
  std::function<void(const std::string&)> openExternally_;
  std::vector<TPage> pages_;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QTextBrowser* browser_ = nullptr;
};

}  // namespace app::ui
