// Puts the chosen merge field into the text at the cursor.
document.getElementById('insertfield').addEventListener('click', function () {
  var field = document.getElementById('mergefield');
  var body = document.getElementById('body');
  if (!field || !body || !field.value) return;
  var start = body.selectionStart, end = body.selectionEnd;
  body.value = body.value.slice(0, start) + field.value + body.value.slice(end);
  body.selectionStart = body.selectionEnd = start + field.value.length;
  body.focus();
});
