<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ky">
<context>
    <name>translatable</name>
    <message>
        <source>Russian</source>
        <translation>Орусча</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Англисче</translation>
    </message>
    <message>
        <source>Belarussian</source>
        <translation>Беларусча</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Немисче</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Испанча</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Французча</translation>
    </message>
    <message>
        <source>Kazakh</source>
        <translation>Казакча</translation>
    </message>
    <message>
        <source>Kyrgyz</source>
        <translation>Кыргызча</translation>
    </message>
    <message>
        <source>Portuguese (Brazilian)</source>
        <translation>Португалча (Бразилия)</translation>
    </message>
    <message>
        <source>Uzbek</source>
        <translation>Өзбекче</translation>
    </message>
</context>
</TS>
