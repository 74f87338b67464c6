"""The duplicate check (the component's duplicate search) and the payment card check."""

from brenmoor254 import CreateObject

from ..web import esc, form, page

SEARCH_FIELDS = [("surname", "Surname", "individual.surname"), ("forenames", "Forename(s)", "individual.forenames"),
                 ("postcode", "Postcode", "location.postcode"), ("email", "E-mail", "email.email_address")]
CARD_TYPES = [("V", "Visa"), ("M", "Mastercard"), ("A", "American Express"), ("D", "Discover"), ("SW", "Switch"),
              ("DE", "Visa Debit"), ("C", "Diners Club"), ("J", "JCB")]


def duplicates_form(request, values):
    inputs = "".join('<p><label for="%s">%s</label> <input id="%s" name="%s" value="%s" maxlength="100"></p>' % (
        name, esc(label), name, name, esc(values.get(name, ""))) for name, label, _ in SEARCH_FIELDS)
    return form(request, "/duplicates", inputs, "Search")


def duplicates_page(site, request):
    values = {"surname": request.query.text("surname")}
    return page(request, "Duplicate check", duplicates_form(request, values))


def post_duplicates(site, request):
    f = request.form()
    values = {name: f.text(name).strip() for name, _, _ in SEARCH_FIELDS}
    d = CreateObject("brenmoor254.dedupe")
    d.DNSConnectionString = site.connection
    for name, _, column in SEARCH_FIELDS:
        if values[name]:
            d.addColumns(column, values[name])
    messages = [] if any(values.values()) else ["Enter at least one detail to search for."]
    result = ""
    if not messages:
        found = d.search()
        if found == "0":
            answer = "No member matches."
        elif found == "-1":
            answer = "More than one member matches."
        else:
            ref = site.scalar("SELECT isNull(individual_ref, 0) FROM member WHERE member_ref = %d" % int(found))
            link = ' <a href="/members/%d">Show the member</a>' % ref if ref else ""
            answer = "One member matches: member number %s.%s" % (esc(found), link)
        result = '<h2>Result</h2>\n<p id="answer">%s</p>\n<h2>The search</h2>\n<pre class="sql">%s</pre>' % (
            answer if found not in ("0", "-1") else esc(answer), esc(d.SearchSQL))
    return page(request, "Duplicate check", duplicates_form(request, values) + result, messages=messages)


def card_form(request, values):
    types = "".join('<option value="%s"%s>%s</option>' % (code, " selected" if code == values.get("type") else "",
                                                          esc(name)) for code, name in CARD_TYPES)
    fields = ('<p><label for="number">Card number</label> <input id="number" name="number" autocomplete="off" '
              'inputmode="numeric" maxlength="30"></p>\n<p><label for="type">Card type</label> <select id="type" '
              'name="type">%s</select></p>\n<p><label for="month">Expiry month</label> <input id="month" name="month" '
              'value="%s" maxlength="2" size="2"> <label for="year">year</label> <input id="year" name="year" '
              'value="%s" maxlength="4" size="4"></p>') % (types, esc(values.get("month", "")),
                                                          esc(values.get("year", "")))
    return form(request, "/card", fields, "Check the card")


def card_page(site, request):
    return page(request, "Card check", card_form(request, {}))


def post_card(site, request):
    f = request.form()
    values = {"type": f.text("type"), "month": f.text("month").strip(), "year": f.text("year").strip()}
    number = f.text("number")
    digits = "".join(c for c in number if c.isdigit() and c.isascii())
    answer = CreateObject("brenmoor254.cccheck").fCheckCC(number, values["type"], values["month"], values["year"])
    # The number is never shown back: only its last four digits name it.
    shown = "the card ending %s" % digits[-4:] if len(digits) >= 4 else "the card"
    if answer == "True":
        order = CreateObject("brenmoor254.orderNumber").GetOrderId()
        result = '<p class="notice" id="answer">%s is accepted. Order number <strong>%s</strong>.</p>' % (
            esc(shown.capitalize()), esc(order))
    else:
        result = '<div class="messages" id="answer" role="alert"><p>%s is not accepted:</p><ul>%s</ul></div>' % (
            esc(shown.capitalize()), "".join("<li>%s</li>" % esc(p) for p in answer.split(";")))
    return page(request, "Card check", result + card_form(request, values))
