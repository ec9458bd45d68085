import QtQuick 2.15

Text { text: qsTr("About this application") }
