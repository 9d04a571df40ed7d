/*
 * Passes a one-byte knock between processes over a QLocalSocket and returns a one-byte answer.
 * Listen makes the server, whose signals lead through Accept to OnKnock; they arrive only while
 * the listening thread runs an event loop. Knock is the blocking other end and needs no event
 * loop.
 */
#include "platform/vcl/InstanceChannel.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include "platform/vcl/Private.h"

namespace {
// The knock and its answer: one byte each.
constexpr char KnockByte = 'K';
constexpr char AnswerByte = 'A';
}  // namespace

struct TInstanceChannelImpl {
  std::unique_ptr<QLocalServer> Server;
  std::function<void()> OnKnock;

  void Accept() {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        const QByteArray data = socket->readAll();
        if (!data.contains(KnockByte)) return;
        // The answer is written only after the handler returns, which is what makes Knock wait for
        // the work; if the handler outlasts the timeout, Knock reports false although it ran.
        if (OnKnock) OnKnock();
        socket->write(&AnswerByte, 1);
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  }
};

TInstanceChannel::TInstanceChannel() : FImpl(std::make_unique<TInstanceChannelImpl>()) {}

TInstanceChannel::~TInstanceChannel() { Stop(); }

bool TInstanceChannel::Listen(const AnsiString& Path, std::function<void()> OnKnock) {
  vcl::EnsureApplication();
  Stop();
  FImpl->OnKnock = std::move(OnKnock);
  const QString path = QString::fromStdString(Path);
  QLocalServer::removeServer(path);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // After a failure Server stays empty, as Stop has already dropped the earlier one.
  if (!server->listen(path)) return false;
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl = FImpl.get()] { impl->Accept(); });
  FImpl->Server = std::move(server);
  return true;
}

void TInstanceChannel::Stop() {
  if (!FImpl->Server) return;
  FImpl->Server->close();
  FImpl->Server.reset();
}

bool TInstanceChannel::Listening() const { return FImpl->Server && FImpl->Server->isListening(); }

// TimeoutMs applies to each wait anew, so connecting, writing and reading with 5000 can take about
// 15 seconds together.
bool TInstanceChannel::Knock(const AnsiString& Path, Integer TimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(Path));
  if (!socket.waitForConnected(TimeoutMs)) return false;
  socket.write(&KnockByte, 1);
  if (!socket.waitForBytesWritten(TimeoutMs)) return false;
  while (socket.bytesAvailable() == 0)
    if (!socket.waitForReadyRead(TimeoutMs)) return false;
  return socket.readAll().contains(AnswerByte);
}
