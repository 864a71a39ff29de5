/*
 * Builds the in-program manual viewer from a folder of HTML pages: a browser pane with back,
 * forward, contents and open-in-browser actions, beside a search field over a list of pages. At
 * construction LoadPages reads every page once, keeping its title and tag-free text, and
 * ShowResults fills the list from Search; later typing refills the list, and choosing an entry
 * calls ShowPage. The page texts in pages_ are the only data the search uses, so pages changed on
 * disk after construction are not searched again.
 */
#include "app/ui/HelpWindow.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace app::ui {

namespace {

// Takes the shortest text between the first title tags, in any letter case and across line breaks,
// with its whitespace collapsed: "<TITLE>\n Tariffs  </TITLE>" gives "Tariffs". Without a title
// the fallback, the file name, is used.
QString Title(const QString& html, const QString& fallback) {
  static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = title.match(html);
  return match.hasMatch() ? match.captured(1).simplified() : fallback;
}

// Lets QTextDocument parse the markup so that tags and entities are gone and the search compares
// words as the reader sees them.
QString PlainText(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText().simplified();
}

}  // namespace

THelpWindow::THelpWindow(std::filesystem::path index, std::function<void(const std::string&)> openExternally,
                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      folder_(index.parent_path()),
      indexFile_(QString::fromStdString(index.filename().string())),
      openExternally_(std::move(openExternally)) {
  setObjectName(QStringLiteral("THelpWindow"));
  setWindowTitle(tr("Dialtrove Help"));
  // Closing only hides the window, so the object, its loaded pages and its history stay for the
  // next time it is shown.
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("tbHelp"));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("tbrHelp"));
  browser_->setOpenExternalLinks(true);
  // Relative links and images in the pages resolve against the manual's folder.
  browser_->setSearchPaths({QString::fromStdString(folder_.string())});
  QAction* back = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), tr("Back"));
  back->setObjectName(QStringLiteral("aHelpBack"));
  QAction* forward = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), tr("Forward"));
  forward->setObjectName(QStringLiteral("aHelpForward"));
  QAction* home = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), tr("Contents"));
  home->setObjectName(QStringLiteral("aHelpHome"));
  toolbar->addSeparator();
  QAction* external = toolbar->addAction(QIcon::fromTheme(QStringLiteral("internet-web-browser")),
                                         tr("Open in browser"));
  external->setObjectName(QStringLiteral("aHelpExternal"));
  external->setToolTip(tr("Open this page in the system's web browser."));
  // Both start off and follow the browser's history signals connected below.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(home, &QAction::triggered, this, [this] { ShowPage(indexFile_); });
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  connect(external, &QAction::triggered, this, [this] {
    const QUrl source = browser_->source();
    // A local source gives its file path directly; any other source is taken as a path inside the
    // manual's folder.
    const QString file = source.isLocalFile() ? source.toLocalFile()
                                              : QDir(QString::fromStdString(folder_.string())).filePath(source.path());
    if (openExternally_) openExternally_(file.toStdString());
  });

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("edHelpSearch"));
  search_->setClearButtonEnabled(true);
  search_->setPlaceholderText(tr("Search the manual"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("lbHelpPages"));
  auto* side = new QWidget(this);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(search_);
  sideLayout->addWidget(list_, 1);
  auto* splitter = new QSplitter(this);
  splitter->addWidget(side);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({240, 720});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(toolbar);
  layout->addWidget(splitter, 1);

  // Pages must be loaded before the first ShowResults, which lists only what LoadPages stored.
  LoadPages();
  ShowResults();
  connect(search_, &QLineEdit::textChanged, this, &THelpWindow::ShowResults);
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) ShowPage(item->data(Qt::UserRole).toString());
  });
  // Clicked again after following links: back to that page.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The "no page" notice has no flags and no file, so clicks on it are ignored.
    if (item && item->flags() != Qt::NoItemFlags) ShowPage(item->data(Qt::UserRole).toString());
  });
  ShowPage(indexFile_);
  resize(980, 680);
}

void THelpWindow::LoadPages() {
  const QDir folder(QString::fromStdString(folder_.string()));
  // Sorted by file name, so pages with equal titles keep that order through the stable sort below.
  const QStringList files = folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    QFile page(folder.filePath(file));
    // Unreadable files are left out of the index and the search.
    if (!page.open(QIODevice::ReadOnly)) continue;
    const QString html = QString::fromUtf8(page.readAll());
    pages_.push_back({file, Title(html, file), PlainText(html)});
  }
  // The contents first, the rest by title.
  std::stable_sort(pages_.begin(), pages_.end(), [this](const TPage& a, const TPage& b) {
    if ((a.file == indexFile_) != (b.file == indexFile_)) return a.file == indexFile_;
    return a.title.localeAwareCompare(b.title) < 0;
  });
}

QStringList THelpWindow::Search(const QString& query) const {
  // An empty or blank query gives no words, and all_of over no words is true, so every page is
  // found.
  const QStringList words = query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList found;
  for (const TPage& page : pages_) {
    const bool all = std::all_of(words.begin(), words.end(), [&](const QString& word) {
      // Plain substring match, so "call tariff" finds a page holding "Calls" and "tariffs".
      return page.text.contains(word, Qt::CaseInsensitive) || page.title.contains(word, Qt::CaseInsensitive);
    });
    if (all) found << page.file;
  }
  return found;
}

void THelpWindow::ShowResults() {
  // Without the blocker, clearing and refilling would emit currentItemChanged and load a page on
  // every keystroke.
  const QSignalBlocker blocker(list_);
  list_->clear();
  const QStringList files = Search(search_->text());
  for (const TPage& page : pages_) {
    if (!files.contains(page.file)) continue;
    auto* item = new QListWidgetItem(page.title, list_);
    item->setData(Qt::UserRole, page.file);
    item->setToolTip(page.file);
  }
  if (list_->count() == 0 && !search_->text().trimmed().isEmpty()) {
    auto* none = new QListWidgetItem(tr("No page has these words."), list_);
    none->setFlags(Qt::NoItemFlags);
  }
  // The words found are marked on the page shown.
  if (!search_->text().trimmed().isEmpty()) browser_->find(search_->text().trimmed());
}

bool THelpWindow::ShowPage(const QString& fileName) {
  const QString path = QDir(QString::fromStdString(folder_.string())).filePath(fileName);
  // A missing file leaves the page shown unchanged.
  if (!QFile::exists(path)) return false;
  browser_->setSource(QUrl::fromLocalFile(path));
  const QString words = search_->text().trimmed();
  // Only the first word is looked for; the query is non-empty here, so split yields at least one
  // part.
  if (!words.isEmpty()) browser_->find(words.split(QLatin1Char(' ')).first());
  return true;
}

}  // namespace app::ui
