// The README's picture of the member page: node site/screenshot.mjs [PNG]
import { startSite, launchBrowser, SITE } from './tests/harness.mjs';
import { join } from 'node:path';

const target = process.argv[2] || join(SITE, 'member-page.png');
const site = await startSite();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 1250 } });
  await page.goto(site.base + '/members/1');
  await page.screenshot({ path: target });
  console.log('wrote ' + target);
} finally {
  await browser.close();
  site.stop();
}
