"""The label-editing mode: the site's editors see every label's key on the pages, labels that the
site lacks are registered as they are met, and their texts are written here."""

from ..web import bad_request, esc, form, page, redirect

SWITCHES = ("globalShowLabel", "globalLabelsMyIPOnly", "globalLablesIPAddress")


def setting(site, key):
    return site.scalar("SELECT setting FROM web_config WHERE global_config = %s" % site.sql_text(key))


def write_setting(site, key, value):
    if site.scalar("SELECT count(*) FROM web_config WHERE global_config = %s" % site.sql_text(key)):
        site.rows("UPDATE web_config SET setting = %s WHERE global_config = %s" % (site.sql_text(value),
                                                                                  site.sql_text(key)))
    else:
        site.rows("INSERT INTO web_config (global_config, setting) VALUES (%s, %s)" % (site.sql_text(key),
                                                                                      site.sql_text(value)))


def labels_page(site, request):
    on = (setting(site, "globalShowLabel") or "").lower() == "true"
    state = ("<p>Label-editing mode is <strong>%s</strong>%s.</p>" % (
        "on" if on else "off", " for %s" % esc(setting(site, "globalLablesIPAddress")) if on else ""))
    switch = form(request, "/labels", '<input type="hidden" name="action" value="%s">' % ("off" if on else "on"),
                  "Turn label-editing mode %s" % ("off" if on else "on for my address"))
    rows = site.rows("SELECT web_text_area, web_text_label, text_id, isNull(web_text, '') FROM web_text "
                     "ORDER BY web_text_area, web_text_label")
    items = []
    for i, (area, label, text_id, text) in enumerate(rows):
        fields = ('<input type="hidden" name="action" value="text"><input type="hidden" name="area" value="%s">'
                  '<input type="hidden" name="label" value="%s"><input type="hidden" name="text_id" value="%d">'
                  '<label for="label-%d">%s / %s</label> <input class="labeltext" id="label-%d" name="text" '
                  'value="%s" size="50">') % (esc(area), esc(label), text_id, i, esc(area), esc(label), i, esc(text))
        items.append("<li>%s</li>" % form(request, "/labels", fields, "Save"))
    body = (state + switch + "<h2>Labels</h2>\n<p>Texts may hold HTML: they are the site's own markup. Labels the "
            "pages asked for while the mode was on and the site lacked are listed with an empty text.</p>\n"
            '<ul class="labels">%s</ul>' % "".join(items))
    return page(request, "Labels", body)


def post_labels(site, request):
    f = request.form()
    action = f.text("action")
    if action == "on":
        write_setting(site, "globalShowLabel", "True")
        write_setting(site, "globalLabelsMyIPOnly", "True")
        write_setting(site, "globalLablesIPAddress", request.remote_addr)
    elif action == "off":
        write_setting(site, "globalShowLabel", "False")
    elif action == "text":
        area, label, text_id = f.text("area"), f.text("label"), f.number("text_id")
        where = "web_text_area = %s AND web_text_label = %s AND text_id = %d" % (site.sql_text(area),
                                                                               site.sql_text(label), text_id)
        if not site.scalar("SELECT count(*) FROM web_text WHERE " + where):
            raise bad_request("There is no such label.")
        site.rows("UPDATE web_text SET web_text = %s WHERE %s" % (site.sql_text(f.text("text")), where))
    else:
        raise bad_request("The labels form asks for nothing this page does.")
    site.load_caches()
    return redirect("/labels")
