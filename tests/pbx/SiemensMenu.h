// A Siemens PBX's service menu on loopback TCP, as the terminal driver meets
// it: a greeting, "*95" login with "user:" and "Password:", the main menu
// naming the "Account Code" entry, and under "131" the numbered code lists,
// walked with "+", chosen with "#n", changed with "*text" and confirmed with
// a bare line end. Each chunk that arrives is one keystroke group.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pbx::test {

class TSiemensMenu {
 public:
  TSiemensMenu() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections;
        socket_ = socket;
        state_ = 0;
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
          ++disconnects;
          if (socket_ == socket) socket_ = nullptr;
          socket->deleteLater();
        });
        if (!greeting.empty()) socket->write(greeting.data(), static_cast<qint64>(greeting.size()));
      }
    });
  }

  int Port() const { return server_.serverPort(); }
  bool Connected() const { return socket_ != nullptr; }

  std::string greeting = "\r\nHiPath 4000 service\r\n";
  std::string userPrompt = "\r\nuser: ";
  bool codeMenu = true;
  std::string password = "s3cret";
  std::map<int, std::string> lists;  // list number -> entry ("-" empty, "" prints nothing)
  std::set<int> locked;              // lists whose changes are refused
  bool silentAfterConfirm = false;   // stops answering once a change is confirmed
  std::vector<std::string> received;  // every chunk
  int connections = 0;
  int disconnects = 0;

 private:
  void Send(const std::string& text) {
    if (socket_) socket_->write(text.data(), static_cast<qint64>(text.size()));
  }
  std::string Page(int n) {
    auto found = lists.find(n);
    const std::string entry = found == lists.end() ? "-" : found->second;
    return "\r\nAccount Code Lists\r\nList " + std::to_string(n) + ": " + entry +
           "\r\nSelect List (#nn), next (+), change (*)\r\n> ";
  }
  int Count() const { return lists.empty() ? 1 : lists.rbegin()->first + 1; }

  void Read(QTcpSocket* socket) {
    const QByteArray bytes = socket->readAll();
    const std::string chunk(bytes.constData(), static_cast<size_t>(bytes.size()));
    received.push_back(chunk);
    if (silent_) return;
    switch (state_) {
      case 0:
        if (chunk == " ") Send("\r\nPress *95 for service login\r\n");
        if (chunk == "*95") {
          Send(userPrompt);
          state_ = 1;
        }
        return;
      case 1:
        Send(chunk == "58207\r\n" ? "\r\nPassword: " : "\r\nUnknown user\r\n");
        state_ = 2;
        return;
      case 2:
        if (chunk == password + "\r\n") {
          Send("\r\nMAIN MENU\r\n 131 Account Code\r\n 132 Routes\r\n> ");
          state_ = 3;
        } else {
          Send("\r\nAccess denied\r\n");
        }
        return;
      case 3:
        if (chunk == "131" && codeMenu) {
          current_ = 0;
          state_ = 4;
          Send(Page(0));
        }
        return;
      default:
        Menu(chunk);
    }
  }

  void Menu(const std::string& chunk) {
    if (chunk == "+") {
      current_ = (current_ + 1) % Count();
      Send(Page(current_));
    } else if (chunk == "$$%131") {
      current_ = 0;
      pending_.reset();
      Send(Page(0));
    } else if (chunk.size() > 1 && chunk[0] == '#') {
      current_ = std::stoi(chunk.substr(1));
      Send(Page(current_));
    } else if (chunk.size() > 1 && chunk[0] == '*') {
      pending_ = chunk == "*\r\n" ? std::string("-") : chunk.substr(1);
      Send("\r\nList " + std::to_string(current_) + ": " + *pending_ + "\r\nConfirm (Enter)\r\n");
    } else if (chunk == "\r\n" && pending_) {
      if (silentAfterConfirm) {
        silent_ = true;
        return;
      }
      if (!locked.count(current_)) lists[current_] = *pending_;
      pending_.reset();
      Send(Page(current_));
    }
  }

  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  int state_ = 0;
  int current_ = 0;
  bool silent_ = false;
  std::optional<std::string> pending_;
};

}  // namespace pbx::test
