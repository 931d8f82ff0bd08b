#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/InstanceCheck.h"
#include "app/MainWindow.h"
#include "app/StartupChecks.h"
#include "ui/Mp3ListPanel.h"

using repetora::app::MainWindow;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window lives behind the tray icon when hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  // Options for scripts and measurements; the program needs none.
  QCommandLineParser options;
  options.addHelpOption();
  const QCommandLineOption add("add", "Add an MP3 file to the list at start.", "file");
  const QCommandLineOption play("play", "Play the checked file at start.");
  const QCommandLineOption grab("grab", "Save a picture of the window, then exit.", "png");
  const QCommandLineOption grabAfter("grab-after", "Milliseconds before --grab.", "ms", "3000");
  const QCommandLineOption reportShown("report-shown", "Print the time to the shown window and exit.");
  options.addOptions({add, play, grab, grabAfter, reportShown});
  options.process(app);

  if (repetora::app::AnotherInstanceRuns()) {
    const auto text = repetora::app::kAlreadyRunningText;
    QMessageBox::information(nullptr, QString(),
                             QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return 0;
  }

  MainWindow window;
  if (!window.initialise()) return 0;
  for (const QString& file : options.values(add)) window.listPanel()->addFile(file.toStdString());
  window.show();

  if (options.isSet(reportShown)) {
    QTimer::singleShot(0, &window, [&window] {
      QApplication::processEvents();
      std::printf("shown\n");
      std::fflush(stdout);
      window.exitSequence();
    });
  }
  if (options.isSet(play)) QTimer::singleShot(0, &window, [&window] { window.command(1003); });
  if (options.isSet(grab)) {
    const QString png = options.value(grab);
    QTimer::singleShot(options.value(grabAfter).toInt(), &window, [&window, png] {
      window.grab().save(png);
      window.exitSequence();
    });
  }
  window.exec();
  return 0;
}
