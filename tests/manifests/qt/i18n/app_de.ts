<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context><name>About</name>
<message><source>About this application</source><translation>Über diese Anwendung</translation></message>
</context>
</TS>
