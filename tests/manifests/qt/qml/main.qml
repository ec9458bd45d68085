import QtQuick 2.15

Rectangle {
    width: 320; height: 200
    Loader { source: "qrc:/qml/pages/About.qml" }
}
