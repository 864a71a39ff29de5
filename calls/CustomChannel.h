// Byte pipes to a PBX administration terminal: open, send text, hand every
// received chunk to a callback, close, and keep the connection settings as one
// setting. The command queue owns one and shows its error texts when Open or
// Send fails.
//
// Main-thread objects: their events arrive on the thread that owns them.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace runtime {
class TDBIniFile;
}

namespace calls {

class TCustomChannel {
 public:
  // Receives every chunk of received bytes as one text.
  using TReceiveCallback = std::function<void(const std::string& text)>;

  // The store (borrowed, must outlive the channel) keeps the settings text
  // under section and key.
  TCustomChannel(runtime::TDBIniFile& store, TReceiveCallback onReceive, std::string section, std::string key)
      : store_(store), section_(std::move(section)), key_(std::move(key)), onReceive_(std::move(onReceive)) {}
  virtual ~TCustomChannel() = default;
  TCustomChannel(const TCustomChannel&) = delete;
  TCustomChannel& operator=(const TCustomChannel&) = delete;

  virtual bool Open() = 0;
  virtual void Close() = 0;
  // True when the whole text went out.
  virtual bool Send(const std::string& text) = 0;
  virtual void LoadSettings() = 0;
  virtual void SaveSettings() = 0;
  virtual std::string ConnectErrorText() const = 0;
  virtual std::string SendErrorText() const = 0;

 protected:
  void Deliver(const std::string& text) const {
    if (onReceive_) onReceive_(text);
  }

  runtime::TDBIniFile& store_;
  const std::string section_;
  const std::string key_;

 private:
  TReceiveCallback onReceive_;
};

}  // namespace calls
