#include <QApplication>
#include <QLabel>
#include <QMainWindow>

// The window grows control by control as the shell is built; for now it shows
// the program's caption and welcome text.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("泽乐VE3doraz V6.0.1"));
  auto* label = new QLabel(QStringLiteral("欢迎使用VE3doraz 请选择功能"), &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(640, 420);
  window.show();
  return app.exec();
}
