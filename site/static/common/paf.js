// The address finder's page side. The demonstration has no postcode service behind it: the finder
// says so next to its button instead of opening a window.
function getFormName(prefix) {
  var forms = document.forms;
  for (var i = 0; i < forms.length; i++) {
    if (forms[i].querySelector('#PafButton')) return forms[i];
  }
  return forms.length ? forms[0] : null;
}

function prepareAddressForPaf(unused, form) {
  if (form) form.setAttribute('data-paf', 'ready');
}

function openPafWindow(button) {
  var note = document.getElementById('paf-note');
  if (!note) {
    note = document.createElement('p');
    note.id = 'paf-note';
    note.className = 'notice';
    button.parentNode.appendChild(note);
  }
  note.textContent = 'The address finder is not connected on this site: please type the address.';
}

function setAddressValuesForPaf() {}
function clearAddressForPaf() {}
