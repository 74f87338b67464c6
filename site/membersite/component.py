"""The component as the site's pages use it: the site's settings, the application-wide caches and
the thread context that every page sets before its first working call."""

import os
import pathlib
import secrets

import brenmoor254
from brenmoor254 import CreateObject

SOURCE = pathlib.Path(__file__).resolve().parents[2]


class Site:
    """What the site keeps between requests: the database, its settings and its two caches."""

    def __init__(self, database, settings_file=None, template=None):
        self.database = str(pathlib.Path(database).resolve())
        self.connection = "Driver=SQLite;Database=" + self.database
        folder = pathlib.Path(self.database).parent
        self.settings_file = str(settings_file or folder / "site.ini")
        self.ini = CreateObject("brenmoor254.InIPrefs")
        self.hash_key = self._setting("Reports", "HashKey", lambda: secrets.token_hex(16))
        self.encoder_key = self._setting("Links", "EncoderKey", lambda: secrets.token_hex(8))
        self.template = str(template or self.ini.ProfileGetItem("Documents", "CpdTemplate", "", self.settings_file)
                            or SOURCE / "build" / "templates" / "cpd-statement.dotx")
        self.work_folder = folder
        self.caches = None

    def _setting(self, section, key, make):
        """A value of the site's own settings file; a missing one is made and written there."""
        value = self.ini.ProfileGetItem(section, key, "", self.settings_file)
        if not value:
            value = make()
            self.ini.ProfileSaveItem(section, key, value, self.settings_file)
        return value

    def load_caches(self):
        """Fills the two cache dictionaries that the site keeps application-wide."""
        config = CreateObject("HalvaneDCT.Dictionary")
        for key, value in brenmoor254.query("SELECT global_config, setting FROM web_config", self.connection):
            if key is not None and not config.Exists(key):
                config.Add(key, value)
        texts = CreateObject("HalvaneDCT.Dictionary")
        rows = brenmoor254.query("SELECT web_text_area, web_text_label, text_id, web_text FROM web_text", self.connection)
        for area, label, text_id, text in rows:
            key = "%s%s%d" % (area or "", label or "", text_id or 0)
            if not texts.Exists(key):
                texts.Add(key, text)
        self.caches = (texts, config)

    def begin(self, remote_addr):
        """Sets this thread's context as every page does before its first working call."""
        if self.caches is None:
            self.load_caches()
        a = CreateObject("brenmoor254.address")
        a.Connection(self.connection)
        a.SysDebug(False)
        a.OnErrorOnly(False)
        a.RemoteHostIP(remote_addr)
        a.TextID(1)
        a.appDictShowText(self.caches[0])
        a.appDictWebConfig(self.caches[1])

    def sql_text(self, value):
        """A text as an SQL literal, apostrophes doubled by the component's Helper."""
        return "'" + CreateObject("brenmoor254.Helper").returnSQLFriendlyString(value) + "'"

    def rows(self, sql):
        return brenmoor254.query(sql, self.connection).rows

    def scalar(self, sql):
        rows = self.rows(sql)
        return rows[0][0] if rows else None

    def temporary_file(self, suffix):
        return os.path.join(self.work_folder, "tmp-" + secrets.token_hex(8) + suffix)
