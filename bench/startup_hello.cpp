// The start-up floor of any Qt program: a core application that prints one line.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "hello\n";
    return 0;
}
